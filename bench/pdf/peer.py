#!/usr/bin/python3
"""The R11 page drawn with ReportLab's canvas: the benchmark's peer.

Usage: peer.py ROWS.csv OUT.pdf [--emissao dd/mm/yyyy | --no-emissao]

Draws the same page as r11-pdfbench from the same rows (rows.py): A4 portrait,
6.35 mm margins, Liberation Sans subsets embedded (the footer's Verdana label
in DejaVu Sans), bands page header 38.1 mm, lot header 21.431 (again on every
page of a lot), detail 3.44, chamber and lot footers 4.763, the summary with
its legend kept on one page, page footer 4.233. Each lot starts a page.
Prints one line of timings on standard error: read, draw, save seconds.
"""
import argparse
import csv
import datetime
import os
import sys
import time

from reportlab.lib import colors
from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

PAGE_H = 297.0
MARGIN = 6.35
BODY_W = 210.0 - 2 * MARGIN
TOP = PAGE_H - MARGIN
BODY_END = PAGE_H - 2 * MARGIN - 4.233     # bands end above the page footer
PAGE_HEADER_H, LOT_HEADER_H, DETAIL_H = 38.1, 21.431, 3.44
FOOTER_H, SUMMARY_H, LEGEND_AT = 4.763, 17.463, 10.319
LEGEND_TITLE_H, LEGEND_ROW_H = 5.821, 5.292
ASCENT = 0.905          # Arial's ascent per em: baseline = top + ASCENT * size
RULE_W, BOX_W = 0.75, 0.5                   # line widths, pt
COUNT_RIGHT = 104.775

# Column titles: text, box from/to, and where the title goes (mode, a[, b]).
TITLES = [
    ("Câmara", 0.0, 12.435, ("R", 11.642)),
    ("Descrição Câmara", 12.171, 97.367, ("L", 14.023)),
    ("Seq.", 97.102, 106.362, ("R", 104.775)),
    ("Banda", 106.098, 115.888, ("R", 115.358)),
    ("SISBOV", 115.623, 142.875, ("L", 123.825)),
    ("Habilitação", 142.611, 160.074, ("C", 143.934, 159.015)),
    ("Data Verificação", 159.809, 186.003, ("L", 161.396, 185.473)),
    ("pH", 185.738, 197.380, ("C", 189.807, 193.575)),
]
# Detail fields: CSV column, from, to, alignment.
FIELDS = [
    ("CAMARA", 2.117, 10.055, "R"),
    ("DESCRICAO", 14.023, 96.044, "L"),
    ("SEQUENCIA_ABATE", 98.690, 104.775, "R"),
    ("BANDA", 107.950, 114.300, "C"),
    ("RASTREABILIDADE", 116.681, 141.816, "C"),
    ("SIGLA", 143.934, 159.015, "C"),
    ("DATA_ABERTURA_CAMARA", 161.396, 175.419, "L"),
    ("VALOR_PH", 188.119, 194.998, "C"),
]
RULES = [0.265, 12.436, 97.367, 106.363, 115.888, 142.876, 160.074, 186.003, 197.380]

# What the database gives for one run; the CSV carries only the row columns.
META = {
    "LINHA_PRODUCAO": "1 - ABATE BOVINOS",
    "P_DATA_ABATE": "14/03/2024",
    "SIF": "Serviço de Inspeção Federal - 1234 - CÁCERES-MT",
    "USUARIO": "OPERADOR",
}
# The legend's destinations, by priority.
DESTINOS = [
    ("UE", "União Europeia"),
    ("HIL", "Cota Hilton - União Europeia"),
    ("LST", "Lista Trace - Mercados com exigência de rastreabilidade"),
    ("CHI", "China"),
    ("RUS", "Rússia"),
    ("ARAB", "Países Árabes (abate Halal)"),
    ("CHL", "Chile"),
    ("MI", "Mercado Interno"),
]
GREY_EE, GREY_EF = colors.HexColor("#EEEEEE"), colors.HexColor("#EFEFEF")

FONT_FILES = {
    "R": "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "B": "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "I": "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
    "BI": "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf",
    "V": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
}


def register_fonts():
    fonts = {}
    for key, path in FONT_FILES.items():
        if not os.path.exists(path):
            sys.exit("peer.py: font missing: %s (fonts-liberation2, fonts-dejavu-core)" % path)
        name = "r11-" + key
        pdfmetrics.registerFont(TTFont(name, path))
        fonts[key] = name
    return fonts


def ph_text(text):
    """Two decimals with the Brazilian separators, as the page shows pH."""
    return "{:,.2f}".format(float(text)).replace(",", "_").replace(".", ",").replace("_", ".")


class Page:
    """Bands drawn top-down; positions in mm inside the current band."""

    def __init__(self, path, fonts, emissao):
        self.c = canvas.Canvas(path, pagesize=A4, invariant=1, pageCompression=1)
        self.f = fonts
        self.emissao = emissao
        self.number = 0
        self.cur = 0.0          # top of the next band, mm below TOP

    def x(self, left):
        return (MARGIN + left) * mm

    def cut(self, s, font, size, width_mm):
        """A field is cut at its width; returns the text and its width in pt."""
        w = pdfmetrics.stringWidth(s, font, size)
        while s and w > width_mm * mm:
            s = s[:-1]
            w = pdfmetrics.stringWidth(s, font, size)
        return s, w

    def text(self, s, font, size, top, mode, a, b=None):
        """L: left edge at a; R: right edge at a; C: centred between a and b.
        With b the text is cut to the width between a and b."""
        fn = self.f[font]
        self.c.setFont(fn, size)
        y = (TOP - self.cur - top) * mm - ASCENT * size
        if b is not None:
            s, w = self.cut(s, fn, size, abs(b - a))
        else:
            w = pdfmetrics.stringWidth(s, fn, size)
        if mode == "L":
            left = self.x(a)
        elif mode == "R":
            left = self.x(a) - w
        else:
            left = (self.x(a) + self.x(b) - w) / 2.0
        self.c.drawString(left, y, s)

    def box(self, left, top, width, height, fill=colors.white, stroke=True):
        self.c.setFillColor(fill)
        self.c.rect(self.x(left), (TOP - self.cur - top - height) * mm, width * mm, height * mm,
                    stroke=1 if stroke else 0, fill=1)
        self.c.setFillColor(colors.black)

    def hrule(self, left, right):
        y = (TOP - self.cur) * mm
        self.c.setLineWidth(RULE_W)
        self.c.line(self.x(left), y, self.x(right), y)
        self.c.setLineWidth(BOX_W)

    def fits(self, height):
        return self.cur + height <= BODY_END + 1e-6

    def start(self):
        self.number += 1
        self.c.setLineWidth(BOX_W)
        self.cur = 0.0
        self.box(0, 19.050, BODY_W, 18.785)
        self.box(186.532, 24.077, 10.583, 6.350, fill=GREY_EE, stroke=False)
        self.text("Carcaças Desclassificadas - pH", "B", 14, 11.642, "R", 196.851)
        self.text("Linha Produção:", "B", 8, 20.638, "R", 35.190)
        self.text(META["LINHA_PRODUCAO"], "R", 8, 20.638, "L", 36.513, 141.817)
        self.text("Data do Abate:", "B", 8, 24.606, "R", 35.190)
        self.text(META["P_DATA_ABATE"], "R", 8, 24.606, "L", 36.513, 71.173)
        self.text(META["SIF"], "I", 8, 25.665, "R", 184.680)
        self.text("R11", "B", 11, 24.871, "R", 195.528)
        self.text("Lote:", "B", 8, 28.575, "R", 35.189)
        self.text("<Todos>", "R", 8, 28.840, "L", 36.513)
        self.text("Câmara:", "B", 8, 32.808, "R", 35.190)
        self.text("<Todas>", "R", 8, 33.073, "L", 36.513)
        self.cur = PAGE_HEADER_H

    def finish(self):
        self.cur = BODY_END
        self.hrule(0, BODY_W)
        self.text("VERANTIS Software", "V", 9, 0.529, "L", 0, 32.216)
        self.text("Usuário:", "R", 10, 0.529, "L", 58.738)
        self.text(META["USUARIO"], "R", 10, 0.529, "L", 73.554, 110.596)
        if self.emissao:
            self.text("Emissão:", "R", 10, 0.265, "L", 125.677)
            self.text(self.emissao, "R", 10, 0.265, "L", 142.082)
        self.text("Pag.:", "R", 10, 0.265, "L", 178.859)
        self.text(str(self.number), "R", 10, 0.265, "R", 196.586)
        self.c.showPage()

    def make_room(self, height, lot_row):
        """A band that does not fit goes to a new page, after the lot header again."""
        if not self.fits(height):
            self.finish()
            self.start()
            if lot_row is not None:
                self.lot_header(lot_row)

    def lot_header(self, row):
        self.box(0, 0, BODY_W, 15.346, fill=GREY_EF)
        self.text("Lote:", "BI", 8, 1.323, "R", 35.189)
        self.text(row["LOTE"], "I", 8, 1.323, "L", 36.513, 46.567)
        self.text("Pecuarista:", "BI", 8, 5.821, "R", 35.189)
        self.text(row["PECUARISTA"], "I", 8, 5.556, "L", 36.513, 150.019)
        self.text("Propriedade Rural:", "BI", 8, 10.054, "R", 35.190)
        self.text(row["PROPRIEDADE_RURAL"], "I", 8, 10.054, "L", 36.513, 150.549)
        for _, a, b, _ in TITLES:
            self.box(a, 15.081, b - a, 6.350)
        for title, _, _, (mode, *at) in TITLES:
            self.text(title, "B", 8, 16.933, mode, *at)
        self.cur += LOT_HEADER_H

    def detail(self, row):
        for name, a, b, mode in FIELDS:
            value = ph_text(row[name]) if name == "VALOR_PH" else row[name]
            self.text(value, "R", 7, 0, mode, *((b, a) if mode == "R" else (a, b)))
        y0 = (TOP - self.cur) * mm
        self.c.setLineWidth(RULE_W)
        self.c.lines([(self.x(r), y0, self.x(r), y0 - DETAIL_H * mm) for r in RULES])
        self.c.setLineWidth(BOX_W)
        self.cur += DETAIL_H

    def count_band(self, title, count, width, title_left=0.529, title_cut=None, count_top=0.529,
                   rule=False):
        """A footer's title and count, boxed, the count under the "Seq." column."""
        self.box(0, 0, width, FOOTER_H)
        self.box(97.102, 0, 106.362 - 97.102, FOOTER_H)
        if rule:
            self.hrule(0, width)
        self.text(title, "B", 9, 0.529, "L", title_left, title_cut)
        self.text(str(count), "R", 8, count_top, "R", COUNT_RIGHT)
        self.cur += FOOTER_H

    def summary(self, count, legend):
        if not self.fits(LEGEND_AT):
            self.finish()
            self.start()
        self.count_band("Total de Carcaças Desclassificadas por PH", count, 97.631, title_cut=0.529 + 73.554)
        self.cur -= FOOTER_H
        # The legend stays together: it moves whole to the next page.
        height = LEGEND_TITLE_H + LEGEND_ROW_H * len(legend)
        if self.fits(LEGEND_AT + height):
            self.cur += LEGEND_AT
        else:
            self.finish()
            self.start()
        self.box(0, 0, 114.565, LEGEND_TITLE_H, fill=GREY_EE)
        self.text("Legenda", "B", 8, 1.323, "L", 1.852)
        self.cur += LEGEND_TITLE_H
        for sigla, description in legend:
            self.box(9.790, 0, 114.565 - 9.790, LEGEND_ROW_H)
            self.box(0, 0, 12.435, LEGEND_ROW_H)
            self.text(sigla, "R", 8, 0.794, "C", 1.323, 11.113)
            self.text(description, "R", 8, 0.794, "L", 15.346, 112.713)
            self.cur += LEGEND_ROW_H


def draw(rows, page):
    """Groups by lot, then chamber, as the rows come (sorted by rows.py)."""
    if not rows:
        page.c.showPage()
        return
    i, n = 0, len(rows)
    while i < n:
        lot_row = rows[i]
        if page.number:
            page.finish()
        page.start()
        page.lot_header(lot_row)
        lot_count = 0
        while i < n and rows[i]["LOTE"] == lot_row["LOTE"]:
            chamber, chamber_count = rows[i]["CAMARA"], 0
            while i < n and rows[i]["LOTE"] == lot_row["LOTE"] and rows[i]["CAMARA"] == chamber:
                page.make_room(DETAIL_H, lot_row)
                page.detail(rows[i])
                chamber_count += 1
                i += 1
            page.make_room(FOOTER_H, lot_row)
            page.count_band("Total de Carcaças por Câmara", chamber_count, 197.380, title_left=0.265,
                            count_top=0.794, rule=True)
            lot_count += chamber_count
        page.make_room(FOOTER_H, lot_row)
        page.count_band("Total de Carcaças por Lote", lot_count, 97.631)
    used = {r["SIGLA"] for r in rows}
    page.summary(n, [(s, d) for s, d in DESTINOS if s in used])
    page.finish()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("rows")
    ap.add_argument("out")
    ap.add_argument("--emissao", default=datetime.date.today().strftime("%d/%m/%Y"))
    ap.add_argument("--no-emissao", action="store_true")
    a = ap.parse_args()
    t0 = time.perf_counter()
    fonts = register_fonts()
    with open(a.rows, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    t1 = time.perf_counter()
    page = Page(a.out, fonts, None if a.no_emissao else a.emissao)
    draw(rows, page)
    t2 = time.perf_counter()
    page.c.save()
    t3 = time.perf_counter()
    sys.stderr.write("read_s=%.3f draw_s=%.3f save_s=%.3f pages=%d rows=%d\n"
                     % (t1 - t0, t2 - t1, t3 - t2, max(page.number, 1), len(rows)))


if __name__ == "__main__":
    main()

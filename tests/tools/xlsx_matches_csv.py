#!/usr/bin/env python3
"""Reads a workbook of r11-report --xlsx back with openpyxl, a reader of its
own, and compares it with the CSV of the same run, cell by cell: the header,
every value in its type (a date a datetime shown dd/mm/yyyy, a number a
number with its column's format, a text the same text), the frozen header,
the autofilter, column widths, and the filters' sheet.

Usage: xlsx_matches_csv.py BOOK.xlsx ROWS.csv SHEET LINE DATE LOTS CHAMBERS USER
Prints what differs and exits 1; exits 0 when everything matches.
"""
import csv
import datetime
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils import get_column_letter

# Columns whose every value has one type in the report.
DATES = {"DATA_ABERTURA_CAMARA", "P_DATA_ABATE"}
NUMBERS = {"VALOR_PH": "#,##0.00", "TOTAL_ABATIDO": None, "LOTE": None, "SEQUENCIA_ABATE": None}
TEXTS = {"CAMARA", "SIF", "BANDA", "SIGLA", "DESCLASSIFICACAO", "LINHA_PRODUCAO", "USUARIO", "DESCRICAO"}

problems = []


def problem(text):
    problems.append(text)
    if len(problems) > 20:
        report()


def report():
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


def same_cell(name, where, text, cell):
    value = cell.value
    if text == "":
        if value is not None:
            problem(f"{where}: empty in the CSV, {value!r} in the sheet")
        return
    if isinstance(value, datetime.datetime):
        if value.strftime("%d/%m/%Y") != text or value.time() != datetime.time(0):
            problem(f"{where}: date {value!r}, CSV {text!r}")
        if cell.number_format != "dd/mm/yyyy":
            problem(f"{where}: date format {cell.number_format!r}")
        if name not in DATES:
            problem(f"{where}: a date in column {name}")
    elif isinstance(value, (int, float)) and not isinstance(value, bool):
        if float(text) != float(value):
            problem(f"{where}: number {value!r}, CSV {text!r}")
        wanted = NUMBERS.get(name)
        if wanted and cell.number_format != wanted:
            problem(f"{where}: number format {cell.number_format!r}, not {wanted!r}")
        if name in DATES or name in TEXTS:
            problem(f"{where}: a number in column {name}")
    elif isinstance(value, str):
        if value != text:
            problem(f"{where}: text {value!r}, CSV {text!r}")
        if name in DATES or name in NUMBERS:
            problem(f"{where}: a text in column {name}")
    else:
        problem(f"{where}: {value!r} of type {type(value).__name__}, CSV {text!r}")


def check_rows(book, sheet, csv_rows):
    ws = book[sheet]
    header = csv_rows[0]
    got = list(ws.iter_rows(values_only=False))
    if len(got) != len(csv_rows):
        problem(f"{len(got)} rows in the sheet, {len(csv_rows)} lines in the CSV")
    for r, (line, cells) in enumerate(zip(csv_rows, got)):
        if r == 0:
            names = [c.value for c in cells]
            if names != header:
                problem(f"header {names}, CSV {header}")
            continue
        if len(line) != len(header):
            problem(f"CSV line {r + 1} has {len(line)} fields")
        for c, name in enumerate(header):
            cell = cells[c] if c < len(cells) else None
            text = line[c] if c < len(line) else ""
            if cell is None or getattr(cell, "value", None) is None:
                if text != "":
                    problem(f"row {r + 1}, {name}: missing, CSV {text!r}")
                continue
            same_cell(name, f"row {r + 1}, {name}", text, cell)


def check_layout(path, sheet_index, rows, columns, header):
    """The frozen header, the autofilter and the widths, from the sheet's own XML."""
    with zipfile.ZipFile(path) as z:
        data = z.read(f"xl/worksheets/sheet{sheet_index}.xml")
    head = data[: data.find(b"<sheetData")].decode("utf-8")
    tail = data[data.rfind(b"</sheetData>"):].decode("utf-8")
    if not re.search(r'<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>', head):
        problem("the header row is not frozen")
    want = f'<autoFilter ref="A1:{get_column_letter(columns)}{rows}"/>'
    if want not in tail:
        problem(f"no {want} at the sheet's end")
    widths = {}
    for m in re.finditer(r'<col min="(\d+)" max="(\d+)" width="([\d.]+)"', head):
        for c in range(int(m.group(1)), int(m.group(2)) + 1):
            widths[c] = float(m.group(3))
    for c, name in enumerate(header, start=1):
        if widths.get(c, 0) < len(name):
            problem(f"column {name} is {widths.get(c)} wide, narrower than its name")


def check_filters(book, line, day, lots, chambers, user):
    ws = book["Filtros"]
    got = [tuple(c.value for c in row[:2]) for row in ws.iter_rows()]
    want_day = datetime.datetime.strptime(day, "%d/%m/%Y")
    expected = [("Filtro", "Valor"), ("Linha de produção", line), ("Data de abate", want_day), ("Lotes", lots),
                ("Câmaras", chambers), ("Usuário", user)]
    if got[: len(expected)] != expected:
        problem(f"filters {got}, expected {expected} and the emission")
    emission = got[len(expected)] if len(got) > len(expected) else None
    if not emission or emission[0] != "Emissão" or not isinstance(emission[1], datetime.datetime) \
            or abs(emission[1] - datetime.datetime.now()) > datetime.timedelta(hours=1):
        problem(f"emission {emission!r} is not the moment of the run")


def main():
    path, csv_path, sheet, line, day, lots, chambers, user = sys.argv[1:9]
    with open(csv_path, newline="", encoding="utf-8") as f:
        csv_rows = list(csv.reader(f))
    book = openpyxl.load_workbook(path, read_only=True)
    if book.sheetnames != [sheet, "Filtros"]:
        problem(f"sheets {book.sheetnames}, expected {[sheet, 'Filtros']}")
        report()
    check_rows(book, sheet, csv_rows)
    if line == "-":  # the line as the rows name it
        line = csv_rows[1][csv_rows[0].index("LINHA_PRODUCAO")] if len(csv_rows) > 1 else None
    check_filters(book, line, day, lots, chambers, user)
    check_layout(path, 1, len(csv_rows), len(csv_rows[0]), csv_rows[0])
    report()


if __name__ == "__main__":
    main()

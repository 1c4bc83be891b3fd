/* The R11 page drawn with libharu: a compiled peer for the benchmarks.
 *
 * Usage: peer_haru ROWS.csv OUT.pdf [--emissao dd/mm/yyyy | --no-emissao]
 *
 * Draws what peer.py draws, from the same CSV (the report's rows, grouped by
 * lot then chamber as they come): A4 portrait, 6.35 mm margins, bands page
 * header, lot header (again on every page of a lot), detail, chamber and lot
 * footers, the summary with its legend kept on one page, page footer; each
 * lot starts a page. Every box, rule and text of peer.py is drawn here too,
 * so both write the same amount of content; the layout constants are
 * peer.py's, in mm. Liberation Sans (and DejaVu Sans for the footer's label)
 * are embedded as TrueType with WinAnsiEncoding: the texts are UTF-8 in the
 * CSV and are converted to Windows-1252, which holds every Portuguese letter
 * (anything outside it is drawn as '?'). Content streams are compressed.
 *
 * Rows are read one at a time, never kept: the only things a run needs from
 * earlier rows are the current lot's header texts, the current chamber, the
 * counts and which destinations were seen. libharu itself keeps every page
 * in memory until the file is saved.
 *
 * Prints one line of timings on standard error: read+draw and save seconds
 * (reading and drawing interleave here, so they are not apart).
 *
 * Build: bench/pdf/build_haru.sh (cc -std=c11 -O2 peer_haru.c -lhpdf -lm).
 */
#define _POSIX_C_SOURCE 200809L

#include <hpdf.h>

#include <math.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Page geometry, mm (peer.py's constants). */
#define MM (72.0 / 25.4) /* points per mm */
#define PAGE_H 297.0
#define MARGIN 6.35
#define BODY_W (210.0 - 2 * MARGIN)
#define TOP (PAGE_H - MARGIN)
#define BODY_END (PAGE_H - 2 * MARGIN - 4.233) /* bands end above the page footer */
#define PAGE_HEADER_H 38.1
#define LOT_HEADER_H 21.431
#define DETAIL_H 3.44
#define FOOTER_H 4.763
#define LEGEND_AT 10.319
#define LEGEND_TITLE_H 5.821
#define LEGEND_ROW_H 5.292
#define ASCENT 0.905 /* Arial's ascent per em: baseline = top + ASCENT * size */
#define RULE_W 0.75  /* line widths, pt */
#define BOX_W 0.5
#define COUNT_RIGHT 104.775
#define NONE (-1.0) /* no second position: the text is not cut */

/* Fills, grey levels (the page's #EEEEEE and #EFEFEF). */
#define WHITE 1.0
#define GREY_EE (0xEE / 255.0)
#define GREY_EF (0xEF / 255.0)

enum { F_R, F_B, F_I, F_BI, F_V, F_COUNT };
static const char *const FONT_FILES[F_COUNT] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

/* Column titles: text, box from/to, and where the title goes (mode, a, b). */
static const struct {
    const char *text;
    double from, to;
    char mode;
    double a, b;
} TITLES[] = {
    {"Câmara", 0.0, 12.435, 'R', 11.642, NONE},
    {"Descrição Câmara", 12.171, 97.367, 'L', 14.023, NONE},
    {"Seq.", 97.102, 106.362, 'R', 104.775, NONE},
    {"Banda", 106.098, 115.888, 'R', 115.358, NONE},
    {"SISBOV", 115.623, 142.875, 'L', 123.825, NONE},
    {"Habilitação", 142.611, 160.074, 'C', 143.934, 159.015},
    {"Data Verificação", 159.809, 186.003, 'L', 161.396, 185.473},
    {"pH", 185.738, 197.380, 'C', 189.807, 193.575},
};
#define N_TITLES (sizeof TITLES / sizeof TITLES[0])

/* The CSV columns the page reads; the detail fields come first, in order. */
enum {
    C_CAMARA, C_DESCRICAO, C_SEQUENCIA_ABATE, C_BANDA, C_RASTREABILIDADE, C_SIGLA,
    C_DATA_ABERTURA_CAMARA, C_VALOR_PH, C_LOTE, C_PECUARISTA, C_PROPRIEDADE_RURAL, C_COUNT
};
#define N_FIELDS 8
static const char *const COLUMNS[C_COUNT] = {
    "CAMARA", "DESCRICAO", "SEQUENCIA_ABATE", "BANDA", "RASTREABILIDADE", "SIGLA",
    "DATA_ABERTURA_CAMARA", "VALOR_PH", "LOTE", "PECUARISTA", "PROPRIEDADE_RURAL",
};
/* Detail fields: from, to, alignment (indexed like COLUMNS). */
static const struct {
    double from, to;
    char mode;
} FIELDS[N_FIELDS] = {
    {2.117, 10.055, 'R'},   {14.023, 96.044, 'L'},  {98.690, 104.775, 'R'},
    {107.950, 114.300, 'C'}, {116.681, 141.816, 'C'}, {143.934, 159.015, 'C'},
    {161.396, 175.419, 'L'}, {188.119, 194.998, 'C'},
};
static const double RULES[] = {0.265, 12.436, 97.367, 106.363, 115.888,
                               142.876, 160.074, 186.003, 197.380};

/* What the database gives for one run; the CSV carries only the row columns. */
static const char META_LINHA_PRODUCAO[] = "1 - ABATE BOVINOS";
static const char META_P_DATA_ABATE[] = "14/03/2024";
static const char META_SIF[] = "Serviço de Inspeção Federal - 1234 - CÁCERES-MT";
static const char META_USUARIO[] = "OPERADOR";

/* The legend's destinations, by priority. */
static const struct {
    const char *sigla, *description;
} DESTINOS[] = {
    {"UE", "União Europeia"},
    {"HIL", "Cota Hilton - União Europeia"},
    {"LST", "Lista Trace - Mercados com exigência de rastreabilidade"},
    {"CHI", "China"},
    {"RUS", "Rússia"},
    {"ARAB", "Países Árabes (abate Halal)"},
    {"CHL", "Chile"},
    {"MI", "Mercado Interno"},
};
#define N_DESTINOS (sizeof DESTINOS / sizeof DESTINOS[0])

static void die(const char *what)
{
    fprintf(stderr, "peer_haru: %s\n", what);
    exit(1);
}

/* What the run is doing, for libharu's errors (its codes alone say little). */
static const char *doing = "drawing";

/* libharu reports through this; any error ends the run (a half-drawn page
 * would only time the wrong thing). */
static void on_hpdf_error(HPDF_STATUS error_no, HPDF_STATUS detail_no, void *user)
{
    (void)user;
    fprintf(stderr, "peer_haru: libharu error 0x%04X (detail %u) while %s\n",
            (unsigned)error_no, (unsigned)detail_no, doing);
    exit(1);
}

/* ---- Text: UTF-8 in, Windows-1252 out ---------------------------------- */

/* Windows-1252's 0x80..0x9F, as Unicode (0: unused byte). */
static const unsigned short CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

static unsigned char cp1252_of(unsigned long cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return (unsigned char)cp;
    for (int i = 0; i < 32; i++)
        if (CP1252_HIGH[i] && CP1252_HIGH[i] == cp)
            return (unsigned char)(0x80 + i);
    return '?';
}

/* Converts s to Windows-1252 into out (cap bytes, NUL-terminated); returns
 * the length. A malformed sequence gives one '?'. Longer texts are cut at
 * cap - 1, far wider than any place on the page. */
static size_t to_cp1252(const char *s, char *out, size_t cap)
{
    const unsigned char *p = (const unsigned char *)s;
    size_t n = 0;
    while (*p && n + 1 < cap) {
        unsigned long cp = *p;
        int more = cp < 0x80 ? 0 : cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : -1;
        p++;
        if (more > 0) {
            cp &= 0x3Fu >> more;
            for (; more > 0 && (*p & 0xC0) == 0x80; more--)
                cp = cp << 6 | (*p++ & 0x3Fu);
        }
        out[n++] = more == 0 ? (char)cp1252_of(cp) : '?';
    }
    out[n] = '\0';
    return n;
}

/* ---- The page ------------------------------------------------------------ */

typedef struct {
    HPDF_Doc pdf;
    HPDF_Page page;
    HPDF_Font font[F_COUNT];
    /* Advance per 1000 em of each byte, asked of libharu on first use only:
     * asking marks the glyph as used, and only used glyphs are embedded. */
    float advance[F_COUNT][256];
    const char *emissao; /* NULL: the footer shows no issue date */
    int number;          /* pages started */
    double cur;          /* top of the next band, mm below TOP */
    int tf_font;         /* font and size set on this page, to skip repeats */
    double tf_size;
} Doc;

static double x_of(double left) { return (MARGIN + left) * MM; }

/* The width of the first n bytes of s at size, pt. */
static double width_of(Doc *d, int font, const char *s, size_t n, double size)
{
    double w = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (d->advance[font][c] < 0) {
            HPDF_TextWidth tw = HPDF_Font_TextWidth(d->font[font], &c, 1);
            d->advance[font][c] = (float)tw.width;
        }
        w += d->advance[font][c];
    }
    return w * size / 1000.0;
}

/* L: left edge at a; R: right edge at a; C: centred between a and b. With b
 * the text is cut at the width between a and b (peer.py drops characters
 * from the end until it fits: the longest prefix that fits, as here). */
static void text(Doc *d, const char *utf8, int font, double size, double top, char mode,
                 double a, double b)
{
    char s[1024];
    size_t n = to_cp1252(utf8, s, sizeof s);
    double w = width_of(d, font, s, n, size);
    if (b != NONE && w > fabs(b - a) * MM) {
        double limit = fabs(b - a) * MM, sum = 0;
        size_t keep = 0;
        for (; keep < n; keep++) {
            double next = sum + width_of(d, font, s + keep, 1, size);
            if (next > limit)
                break;
            sum = next;
        }
        n = keep;
        w = sum;
        s[n] = '\0';
    }
    if (n == 0)
        return;
    double left = mode == 'L' ? x_of(a) : mode == 'R' ? x_of(a) - w : (x_of(a) + x_of(b) - w) / 2;
    double y = (TOP - d->cur - top) * MM - ASCENT * size;
    if (font != d->tf_font || size != d->tf_size) {
        HPDF_Page_SetFontAndSize(d->page, d->font[font], (HPDF_REAL)size);
        d->tf_font = font;
        d->tf_size = size;
    }
    HPDF_Page_BeginText(d->page);
    HPDF_Page_TextOut(d->page, (HPDF_REAL)left, (HPDF_REAL)y, s);
    HPDF_Page_EndText(d->page);
}

static void box(Doc *d, double left, double top, double width, double height, double fill,
                bool stroke)
{
    HPDF_Page_SetRGBFill(d->page, (HPDF_REAL)fill, (HPDF_REAL)fill, (HPDF_REAL)fill);
    HPDF_Page_Rectangle(d->page, (HPDF_REAL)x_of(left),
                        (HPDF_REAL)((TOP - d->cur - top - height) * MM), (HPDF_REAL)(width * MM),
                        (HPDF_REAL)(height * MM));
    if (stroke)
        HPDF_Page_FillStroke(d->page);
    else
        HPDF_Page_Fill(d->page);
    HPDF_Page_SetRGBFill(d->page, 0, 0, 0);
}

static void hrule(Doc *d, double left, double right)
{
    HPDF_REAL y = (HPDF_REAL)((TOP - d->cur) * MM);
    HPDF_Page_SetLineWidth(d->page, RULE_W);
    HPDF_Page_MoveTo(d->page, (HPDF_REAL)x_of(left), y);
    HPDF_Page_LineTo(d->page, (HPDF_REAL)x_of(right), y);
    HPDF_Page_Stroke(d->page);
    HPDF_Page_SetLineWidth(d->page, BOX_W);
}

static bool fits(const Doc *d, double height) { return d->cur + height <= BODY_END + 1e-6; }

/* A new page and its header band. */
static void start(Doc *d)
{
    d->number++;
    d->page = HPDF_AddPage(d->pdf);
    HPDF_Page_SetSize(d->page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    HPDF_Page_SetLineWidth(d->page, BOX_W);
    d->tf_font = -1; /* each page starts without a font */
    d->cur = 0;
    box(d, 0, 19.050, BODY_W, 18.785, WHITE, true);
    box(d, 186.532, 24.077, 10.583, 6.350, GREY_EE, false);
    text(d, "Carcaças Desclassificadas - pH", F_B, 14, 11.642, 'R', 196.851, NONE);
    text(d, "Linha Produção:", F_B, 8, 20.638, 'R', 35.190, NONE);
    text(d, META_LINHA_PRODUCAO, F_R, 8, 20.638, 'L', 36.513, 141.817);
    text(d, "Data do Abate:", F_B, 8, 24.606, 'R', 35.190, NONE);
    text(d, META_P_DATA_ABATE, F_R, 8, 24.606, 'L', 36.513, 71.173);
    text(d, META_SIF, F_I, 8, 25.665, 'R', 184.680, NONE);
    text(d, "R11", F_B, 11, 24.871, 'R', 195.528, NONE);
    text(d, "Lote:", F_B, 8, 28.575, 'R', 35.189, NONE);
    text(d, "<Todos>", F_R, 8, 28.840, 'L', 36.513, NONE);
    text(d, "Câmara:", F_B, 8, 32.808, 'R', 35.190, NONE);
    text(d, "<Todas>", F_R, 8, 33.073, 'L', 36.513, NONE);
    d->cur = PAGE_HEADER_H;
}

/* The page footer band; the page is then complete. */
static void finish(Doc *d)
{
    char number[16];
    d->cur = BODY_END;
    hrule(d, 0, BODY_W);
    text(d, "VERANTIS Software", F_V, 9, 0.529, 'L', 0, 32.216);
    text(d, "Usuário:", F_R, 10, 0.529, 'L', 58.738, NONE);
    text(d, META_USUARIO, F_R, 10, 0.529, 'L', 73.554, 110.596);
    if (d->emissao) {
        text(d, "Emissão:", F_R, 10, 0.265, 'L', 125.677, NONE);
        text(d, d->emissao, F_R, 10, 0.265, 'L', 142.082, NONE);
    }
    text(d, "Pag.:", F_R, 10, 0.265, 'L', 178.859, NONE);
    snprintf(number, sizeof number, "%d", d->number);
    text(d, number, F_R, 10, 0.265, 'R', 196.586, NONE);
}

/* The texts a lot header repeats on every page of the lot. */
typedef struct {
    char *lote, *pecuarista, *propriedade;
} Lot;

static void lot_header(Doc *d, const Lot *lot)
{
    box(d, 0, 0, BODY_W, 15.346, GREY_EF, true);
    text(d, "Lote:", F_BI, 8, 1.323, 'R', 35.189, NONE);
    text(d, lot->lote, F_I, 8, 1.323, 'L', 36.513, 46.567);
    text(d, "Pecuarista:", F_BI, 8, 5.821, 'R', 35.189, NONE);
    text(d, lot->pecuarista, F_I, 8, 5.556, 'L', 36.513, 150.019);
    text(d, "Propriedade Rural:", F_BI, 8, 10.054, 'R', 35.190, NONE);
    text(d, lot->propriedade, F_I, 8, 10.054, 'L', 36.513, 150.549);
    for (size_t i = 0; i < N_TITLES; i++)
        box(d, TITLES[i].from, 15.081, TITLES[i].to - TITLES[i].from, 6.350, WHITE, true);
    for (size_t i = 0; i < N_TITLES; i++)
        text(d, TITLES[i].text, F_B, 8, 16.933, TITLES[i].mode, TITLES[i].a, TITLES[i].b);
    d->cur += LOT_HEADER_H;
}

/* A band that does not fit goes to a new page, after the lot header again. */
static void make_room(Doc *d, double height, const Lot *lot)
{
    if (!fits(d, height)) {
        finish(d);
        start(d);
        if (lot)
            lot_header(d, lot);
    }
}

/* pH with two decimals and the Brazilian separators ("1.234,56"). */
static void ph_text(const char *value, char *out, size_t cap)
{
    char plain[64];
    int len = snprintf(plain, sizeof plain, "%.2f", strtod(value, NULL));
    if (len < 0 || (size_t)len >= sizeof plain) {
        snprintf(out, cap, "%s", value);
        return;
    }
    const char *digits = plain + (plain[0] == '-');
    int int_len = (int)(strchr(digits, '.') - digits);
    size_t n = 0;
    if (digits != plain && n + 1 < cap)
        out[n++] = '-';
    for (int i = 0; i < int_len && n + 1 < cap; i++) {
        if (i > 0 && (int_len - i) % 3 == 0 && n + 1 < cap)
            out[n++] = '.';
        out[n++] = digits[i];
    }
    for (const char *p = digits + int_len; *p && n + 1 < cap; p++)
        out[n++] = *p == '.' ? ',' : *p;
    out[n] = '\0';
}

/* One row: its fields drawn, then the column rules as one path. */
static void detail(Doc *d, const char *const field[C_COUNT])
{
    char ph[80];
    for (int i = 0; i < N_FIELDS; i++) {
        const char *value = field[i];
        if (i == C_VALOR_PH) {
            ph_text(value, ph, sizeof ph);
            value = ph;
        }
        if (FIELDS[i].mode == 'R')
            text(d, value, F_R, 7, 0, 'R', FIELDS[i].to, FIELDS[i].from);
        else
            text(d, value, F_R, 7, 0, FIELDS[i].mode, FIELDS[i].from, FIELDS[i].to);
    }
    HPDF_REAL y0 = (HPDF_REAL)((TOP - d->cur) * MM);
    HPDF_REAL y1 = (HPDF_REAL)((TOP - d->cur - DETAIL_H) * MM);
    HPDF_Page_SetLineWidth(d->page, RULE_W);
    for (size_t i = 0; i < sizeof RULES / sizeof RULES[0]; i++) {
        HPDF_Page_MoveTo(d->page, (HPDF_REAL)x_of(RULES[i]), y0);
        HPDF_Page_LineTo(d->page, (HPDF_REAL)x_of(RULES[i]), y1);
    }
    HPDF_Page_Stroke(d->page);
    HPDF_Page_SetLineWidth(d->page, BOX_W);
    d->cur += DETAIL_H;
}

/* A footer's title and count, boxed, the count under the "Seq." column. */
static void count_band(Doc *d, const char *title, long count, double width, double title_left,
                       double title_cut, double count_top, bool rule)
{
    char number[24];
    box(d, 0, 0, width, FOOTER_H, WHITE, true);
    box(d, 97.102, 0, 106.362 - 97.102, FOOTER_H, WHITE, true);
    if (rule)
        hrule(d, 0, width);
    text(d, title, F_B, 9, 0.529, 'L', title_left, title_cut);
    snprintf(number, sizeof number, "%ld", count);
    text(d, number, F_R, 8, count_top, 'R', COUNT_RIGHT, NONE);
    d->cur += FOOTER_H;
}

static void chamber_footer(Doc *d, long count, const Lot *lot)
{
    make_room(d, FOOTER_H, lot);
    count_band(d, "Total de Carcaças por Câmara", count, 197.380, 0.265, NONE, 0.794, true);
}

static void lot_footer(Doc *d, long count, const Lot *lot)
{
    make_room(d, FOOTER_H, lot);
    count_band(d, "Total de Carcaças por Lote", count, 97.631, 0.529, NONE, 0.529, false);
}

/* The grand total, then the legend of the destinations seen. */
static void summary(Doc *d, long count, const bool used[N_DESTINOS])
{
    if (!fits(d, LEGEND_AT)) {
        finish(d);
        start(d);
    }
    count_band(d, "Total de Carcaças Desclassificadas por PH", count, 97.631, 0.529,
               0.529 + 73.554, 0.529, false);
    d->cur -= FOOTER_H;
    /* The legend stays together: it moves whole to the next page. */
    int rows = 0;
    for (size_t i = 0; i < N_DESTINOS; i++)
        rows += used[i];
    if (fits(d, LEGEND_AT + LEGEND_TITLE_H + LEGEND_ROW_H * rows)) {
        d->cur += LEGEND_AT;
    } else {
        finish(d);
        start(d);
    }
    box(d, 0, 0, 114.565, LEGEND_TITLE_H, GREY_EE, true);
    text(d, "Legenda", F_B, 8, 1.323, 'L', 1.852, NONE);
    d->cur += LEGEND_TITLE_H;
    for (size_t i = 0; i < N_DESTINOS; i++) {
        if (!used[i])
            continue;
        box(d, 9.790, 0, 114.565 - 9.790, LEGEND_ROW_H, WHITE, true);
        box(d, 0, 0, 12.435, LEGEND_ROW_H, WHITE, true);
        text(d, DESTINOS[i].sigla, F_R, 8, 0.794, 'C', 1.323, 11.113);
        text(d, DESTINOS[i].description, F_R, 8, 0.794, 'L', 15.346, 112.713);
        d->cur += LEGEND_ROW_H;
    }
}

/* ---- CSV ------------------------------------------------------------------ */

/* One record at a time, as Python's csv reads it: fields split at commas,
 * "quoted" fields may hold commas, newlines and doubled quotes, records end
 * at \n, \r\n or \r, and blank lines are skipped. */
typedef struct {
    FILE *f;
    char *buf; /* the record's fields, each NUL-terminated */
    size_t len, cap;
    size_t *start; /* where each field begins in buf */
    size_t nfield, fcap;
} Csv;

static void csv_put(Csv *c, char ch)
{
    if (c->len == c->cap) {
        c->cap = c->cap ? c->cap * 2 : 4096;
        c->buf = realloc(c->buf, c->cap);
        if (!c->buf)
            die("out of memory");
    }
    c->buf[c->len++] = ch;
}

static void csv_field(Csv *c)
{
    if (c->nfield == c->fcap) {
        c->fcap = c->fcap ? c->fcap * 2 : 32;
        c->start = realloc(c->start, c->fcap * sizeof *c->start);
        if (!c->start)
            die("out of memory");
    }
    c->start[c->nfield++] = c->len;
}

/* Reads the next record; false at the end of the file. */
static bool csv_next(Csv *c)
{
    for (;;) {
        int ch = getc_unlocked(c->f);
        if (ch == EOF)
            return false;
        c->len = c->nfield = 0;
        csv_field(c);
        bool quoted = false, at_start = true;
        for (;; ch = getc_unlocked(c->f)) {
            if (quoted) {
                if (ch == EOF)
                    break; /* an unclosed quote ends with the file */
                if (ch == '"') {
                    int next = getc_unlocked(c->f);
                    if (next == '"') {
                        csv_put(c, '"');
                        continue;
                    }
                    quoted = false;
                    ungetc(next, c->f);
                    continue;
                }
                csv_put(c, (char)ch);
                continue;
            }
            if (ch == '"' && at_start) {
                quoted = true;
                at_start = false;
                continue;
            }
            if (ch == ',') {
                csv_put(c, '\0');
                csv_field(c);
                at_start = true;
                continue;
            }
            if (ch == EOF || ch == '\n')
                break;
            if (ch == '\r') {
                int next = getc_unlocked(c->f);
                if (next != '\n')
                    ungetc(next, c->f);
                break;
            }
            csv_put(c, (char)ch);
            at_start = false;
        }
        csv_put(c, '\0');
        if (c->nfield > 1 || c->buf[0] != '\0')
            return true;
    }
}

static const char *csv_get(const Csv *c, int column)
{
    return column >= 0 && (size_t)column < c->nfield ? c->buf + c->start[column] : "";
}

/* ---- The run ---------------------------------------------------------------- */

static char *dup_or_die(const char *s)
{
    char *copy = strdup(s);
    if (!copy)
        die("out of memory");
    return copy;
}

static void lot_set(Lot *lot, const char *lote, const char *pecuarista, const char *propriedade)
{
    free(lot->lote);
    free(lot->pecuarista);
    free(lot->propriedade);
    lot->lote = dup_or_die(lote);
    lot->pecuarista = dup_or_die(pecuarista);
    lot->propriedade = dup_or_die(propriedade);
}

/* Groups by lot, then chamber, as the rows come (the report's order).
 * Returns the number of rows. */
static long draw(Doc *d, Csv *csv)
{
    /* A file without even a header holds no rows, as for peer.py. */
    int column[C_COUNT];
    bool has_header = csv_next(csv);
    for (int k = 0; k < C_COUNT; k++) {
        column[k] = -1;
        for (size_t i = 0; has_header && i < csv->nfield; i++) {
            const char *name = csv->buf + csv->start[i];
            if (i == 0 && strncmp(name, "\xEF\xBB\xBF", 3) == 0)
                name += 3; /* a byte-order mark is not part of the name */
            if (strcmp(name, COLUMNS[k]) == 0)
                column[k] = (int)i;
        }
    }

    Lot lot = {0};
    char *chamber = NULL;
    long rows = 0, chamber_count = 0, lot_count = 0;
    bool used[N_DESTINOS] = {false};
    const char *field[C_COUNT];
    while (has_header && csv_next(csv)) {
        for (int k = 0; k < C_COUNT; k++) {
            if (column[k] < 0) { /* only rows need the columns */
                fprintf(stderr, "peer_haru: the CSV has no column %s\n", COLUMNS[k]);
                exit(1);
            }
            field[k] = csv_get(csv, column[k]);
        }
        bool new_lot = rows == 0 || strcmp(field[C_LOTE], lot.lote) != 0;
        if (new_lot || strcmp(field[C_CAMARA], chamber) != 0) {
            if (rows > 0) {
                chamber_footer(d, chamber_count, &lot);
                lot_count += chamber_count;
            }
            chamber_count = 0;
            free(chamber);
            chamber = dup_or_die(field[C_CAMARA]);
        }
        if (new_lot) {
            if (rows > 0)
                lot_footer(d, lot_count, &lot);
            lot_count = 0;
            lot_set(&lot, field[C_LOTE], field[C_PECUARISTA], field[C_PROPRIEDADE_RURAL]);
            if (d->number)
                finish(d);
            start(d);
            lot_header(d, &lot);
        }
        make_room(d, DETAIL_H, &lot);
        detail(d, field);
        for (size_t i = 0; i < N_DESTINOS; i++)
            if (strcmp(field[C_SIGLA], DESTINOS[i].sigla) == 0)
                used[i] = true;
        chamber_count++;
        rows++;
    }
    if (rows == 0) {
        /* No rows: one blank page, as peer.py writes. */
        d->page = HPDF_AddPage(d->pdf);
        HPDF_Page_SetSize(d->page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    } else {
        chamber_footer(d, chamber_count, &lot);
        lot_footer(d, lot_count + chamber_count, &lot);
        summary(d, rows, used);
        finish(d);
    }
    free(chamber);
    free(lot.lote);
    free(lot.pecuarista);
    free(lot.propriedade);
    return rows;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void usage(void)
{
    fprintf(stderr, "usage: peer_haru ROWS.csv OUT.pdf [--emissao dd/mm/yyyy | --no-emissao]\n");
    exit(2);
}

int main(int argc, char **argv)
{
    const char *positional[2] = {NULL, NULL};
    int npositional = 0;
    char today[16];
    const char *emissao = NULL;
    bool no_emissao = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--no-emissao") == 0)
            no_emissao = true;
        else if (strcmp(argv[i], "--emissao") == 0 && i + 1 < argc)
            emissao = argv[++i];
        else if (strncmp(argv[i], "--emissao=", 10) == 0)
            emissao = argv[i] + 10;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            usage();
        else if (npositional < 2)
            positional[npositional++] = argv[i];
        else
            usage();
    }
    if (npositional != 2)
        usage();
    if (!emissao) {
        time_t t = time(NULL);
        strftime(today, sizeof today, "%d/%m/%Y", localtime(&t));
        emissao = today;
    }

    double t0 = now();
    for (int k = 0; k < F_COUNT; k++)
        if (access(FONT_FILES[k], R_OK) != 0) {
            fprintf(stderr, "peer_haru: font missing: %s (fonts-liberation2, fonts-dejavu-core)\n",
                    FONT_FILES[k]);
            return 1;
        }
    Csv csv = {0};
    csv.f = fopen(positional[0], "rb");
    if (!csv.f) {
        perror(positional[0]);
        return 1;
    }

    Doc d = {0};
    d.pdf = HPDF_New(on_hpdf_error, NULL);
    if (!d.pdf)
        die("cannot start a document");
    HPDF_SetCompressionMode(d.pdf, HPDF_COMP_ALL);
    doing = "loading the fonts";
    for (int k = 0; k < F_COUNT; k++) {
        const char *name = HPDF_LoadTTFontFromFile(d.pdf, FONT_FILES[k], HPDF_TRUE);
        d.font[k] = HPDF_GetFont(d.pdf, name, "WinAnsiEncoding");
        for (int c = 0; c < 256; c++)
            d.advance[k][c] = -1;
    }
    d.emissao = no_emissao ? NULL : emissao;
    doing = "drawing";

    long rows = draw(&d, &csv);
    fclose(csv.f);
    free(csv.buf);
    free(csv.start);
    double t1 = now();
    char saving[4096];
    snprintf(saving, sizeof saving, "writing %s", positional[1]);
    doing = saving;
    HPDF_SaveToFile(d.pdf, positional[1]);
    double t2 = now();
    HPDF_Free(d.pdf);
    fprintf(stderr, "read_draw_s=%.3f save_s=%.3f pages=%d rows=%ld\n", t1 - t0, t2 - t1,
            d.number > 0 ? d.number : 1, rows);
    return 0;
}

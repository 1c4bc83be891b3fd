// The R11 page written to a PDF and read back with poppler: the title, "R11",
// the column titles and the footer at their places within half a millimetre.
#include "pdf/pdfpagewriter.h"
#include "support/layout_fixture.h"
#include "support/pdfwords.h"

#include <QTemporaryDir>
#include <QTest>

using namespace layouttest;

// Writes sample reports to PDF files in one temporary directory and reads them back as words with
// millimetre boxes. positions_data supplies one expected word position per row, and positions
// checks each against a PDF that the first row to run creates and later rows reuse.
// documentProperties writes a longer report under another file name, so it cannot replace the file
// that positions reuses, and checks its page count, properties, fonts and page breaks.
class tst_LayoutPdf : public QObject {
    Q_OBJECT
private slots:
    void positions_data();
    void positions();
    void documentProperties();

private:
    QTemporaryDir dir_;
};

// x is measured from the left margin, so positions adds kMargin to it, while top is already a
// sheet coordinate and is used as given.
void tst_LayoutPdf::positions_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("top");

    const double titles = kBodyTop + 16.933;
    struct Row {
        const char *name, *word, *edge;
        double x, top;
    };
    // Rows marked "none" use x only as a search hint. For centred titles x is the middle of the
    // column: Habilitação gives (143.934 + 159.015) / 2 = 151.4745.
    const Row rows[] = {
        {"title starts", "Carcaças", "none", 140, kMargin + 11.642},
        {"title ends", "pH", "right", 196.851, kMargin + 11.642},
        {"R11", "R11", "right", 195.528, kMargin + 24.871},
        {"column Câmara", "Câmara", "right", 11.642, titles},
        {"column Descrição", "Descrição", "left", 14.023, titles},
        {"column Seq.", "Seq.", "right", 104.775, titles},
        {"column Banda", "Banda", "right", 115.358, titles},
        {"column SISBOV", "SISBOV", "left", 123.825, titles},
        {"column Habilitação", "Habilitação", "centre", (143.934 + 159.015) / 2, titles},
        {"column Data Verificação", "Data", "left", 161.396, titles},
        {"column pH", "pH", "centre", (189.807 + 193.575) / 2, titles},
        {"footer software", "VERANTIS", "left", 0, kFooterTop + 0.529},
        {"footer user caption", "Usuário:", "left", 58.738, kFooterTop + 0.529},
        {"footer user", "OPERADOR", "left", 73.554, kFooterTop + 0.529},
        {"footer emission caption", "Emissão:", "left", 125.677, kFooterTop + 0.265},
        {"footer emission date", "20/03/2024", "left", 142.082, kFooterTop + 0.265},
        {"footer page caption", "Pag.:", "left", 178.859, kFooterTop + 0.265},
        {"footer page number", "1", "right", 196.586, kFooterTop + 0.265},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << QString::fromUtf8(r.word) << QString::fromLatin1(r.edge) << r.x << r.top;
}

void tst_LayoutPdf::positions()
{
    QFETCH(QString, word);
    QFETCH(QString, edge);
    QFETCH(double, x);
    QFETCH(double, top);
    const QString pdf = dir_.filePath(QStringLiteral("r11.pdf"));
    // The file outlives a single data row, so the fixture is built and written once and any row
    // can be run alone.
    if (!QFile::exists(pdf)) {
        R11Fixture f;
        r11::pdf::writePdf(f.layout.report, pdf);
    }
    const auto words = pdfwords::wordsOf(pdf, 1);
    // A word may occur more than once: "pH" both ends the title and heads a column. The expected
    // point decides which occurrence is measured.
    const pdfwords::Word *w = pdfwords::nearest(words, word, QPointF(kMargin + x, top));
    QVERIFY2(w, qPrintable(word));
    QVERIFY2(qAbs(w->mm.top() - top) < 0.5, qPrintable(QStringLiteral("top off by %1 mm").arg(w->mm.top() - top)));
    if (edge == QLatin1String("none"))
        return;
    // Any edge other than "left" or "right" is compared by the centre of the word.
    const double at = edge == QLatin1String("left") ? w->mm.left()
        : edge == QLatin1String("right")            ? w->mm.right()
                                                    : w->mm.center().x();
    QVERIFY2(
        qAbs(at - (kMargin + x)) < 0.5, qPrintable(QStringLiteral("%1 off by %2 mm").arg(edge).arg(at - kMargin - x)));
}

void tst_LayoutPdf::documentProperties()
{
    // The lot of 70 rows takes two pages and the second lot starts a third, hence the three pages
    // expected below.
    R11Fixture f({{1032, 7, 70}, {1035, 9, 2}});
    const QString pdf = dir_.filePath(QStringLiteral("pages.pdf"));
    r11::pdf::writePdf(f.layout.report, pdf);
    const QString info = pdfwords::runTool(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Pages:\\s+3$"), QRegularExpression::MultilineOption)),
        qPrintable(info));
    QVERIFY(
        info.contains(QRegularExpression(QStringLiteral("^Title:\\s+Report$"), QRegularExpression::MultilineOption)));
    QVERIFY(
        info.contains(QRegularExpression(QStringLiteral("^Encrypted:\\s+no$"), QRegularExpression::MultilineOption)));
    const auto fonts = pdfwords::fontsOf(pdf);
    // Without this check an empty font list would pass the loop below without testing anything.
    QVERIFY(!fonts.isEmpty());
    for (const auto &[name, embedded] : fonts)
        QVERIFY2(embedded, qPrintable(name));
    // The lot header repeats on the lot's second page; the last page starts the next lot.
    QVERIFY(pdfwords::nearest(pdfwords::wordsOf(pdf, 2), QStringLiteral("1032"), QPointF(kMargin + 40, kBodyTop + 3)));
    const auto last = pdfwords::wordsOf(pdf, 3);
    QVERIFY(pdfwords::nearest(last, QStringLiteral("1035"), QPointF(kMargin + 40, kBodyTop + 3)));
    QVERIFY(pdfwords::nearest(last, QStringLiteral("Legenda"), QPointF(kMargin + 5, kBodyTop + 50)));
}

QTEST_MAIN(tst_LayoutPdf)
#include "tst_layoutpdf.moc"

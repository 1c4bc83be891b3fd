// Output devices: the fonts the engine gets, a page painted on an image, and
// a PDF read back with poppler's tools, in millimetres.
#include "banding/fontcache.h"
#include "banding/output.h"
#include "banding/report.h"
#include "pdf/pdfpagewriter.h"
#include "support/pdfwords.h"
#include "support/tablepipeline.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace r11::banding;
using namespace r11::pdf;

namespace {

using pdfwords::runTool;
using pdfwords::Word;
using pdfwords::wordsOf;

// A page of single-word texts in three fonts and alignments, boxes and rules.
struct Sample {
    TablePipeline rows {{QStringLiteral("WORD")}, {{QStringLiteral("Câmara")}, {QStringLiteral("Habilitação")}}};
    Report report;
    Sample()
    {
        report.pipeline = &rows;
        report.pageHeader.height = 20;
        report.pageHeader.add<Box>(QRectF(0, 0, 197.3, 18), QColor(0xEF, 0xEF, 0xEF));
        report.pageHeader.add<Label>(QRectF(117.740, 11.642, 79.111, 5.821), QStringLiteral("Carcaças"),
            FontSpec {QStringLiteral("Arial"), 14, true, false}, Align::Right);
        report.pageHeader.add<Label>(
            QRectF(10, 2, 0, 4), QStringLiteral("Itálico"), FontSpec {QStringLiteral("Arial"), 8, false, true});
        report.detail.height = 3.44;
        report.detail.add<Rule>(QPointF(0.265, 0), QPointF(0.265, 3.44));
        report.detail.add<DBText>(QRectF(2.117, 0, 30, 3.44), QStringLiteral("WORD"),
            FontSpec {QStringLiteral("Arial"), 7, false, false}, Align::Right);
        report.detail.add<DBText>(QRectF(50, 0, 30, 3.44), QStringLiteral("WORD"),
            FontSpec {QStringLiteral("Arial"), 7, false, false}, Align::Center);
        report.pageFooter.height = 4.233;
        report.pageFooter.add<Label>(QRectF(0, 0.529, 32.216, 3.852), QStringLiteral("VERANTIS"),
            FontSpec {QStringLiteral("Verdana"), 9, false, false});
        report.pageFooter.add<SystemVariable>(QRectF(188.384, 0.265, 8.202, 4.233), SystemVariable::PageNumber,
            FontSpec {QStringLiteral("Arial"), 10, false, false}, Align::Right);
    }
};

// The edge of a text that its alignment fixes, in the PDF's words and in the page's texts.
void compareTexts(const Page &page, const QList<Word> &words, const QPointF &offset = QPointF())
{
    int compared = 0;
    for (const Primitive &p : page.items) {
        const auto *t = std::get_if<TextPrim>(&p);
        if (!t)
            continue;
        const QRectF expected = t->rect.translated(offset);
        // The word of that text nearest to where the page puts it.
        const Word *word = pdfwords::nearest(words, t->text, expected.center());
        QVERIFY2(word, qPrintable(t->text));
        const double dx = t->align == Align::Right ? word->mm.right() - expected.right()
            : t->align == Align::Center            ? word->mm.center().x() - expected.center().x()
                                                   : word->mm.left() - expected.left();
        QVERIFY2(qAbs(dx) < 0.5, qPrintable(QStringLiteral("%1 x off by %2 mm").arg(t->text).arg(dx)));
        const double dy = word->mm.top() - expected.top();
        QVERIFY2(qAbs(dy) < 0.5, qPrintable(QStringLiteral("%1 y off by %2 mm").arg(t->text).arg(dy)));
        ++compared;
    }
    QVERIFY(compared >= 6);
}

} // namespace

class tst_Output : public QObject {
    Q_OBJECT
private slots:
    void fontsMapToInstalledFamilies_data();
    void fontsMapToInstalledFamilies();
    void paintsInOrder();
    void paintsTextsThatNeedShaping();
    void pdfPutsTextsWherePagesSay();
    void cachedPagesOnADeviceWithMargins();
    void pdfIsTitledEmbedsFontsAndIsNotEncrypted();
    void unwritableFileFails();
    void oneGenerationFeedsAPdfAndAnotherSink();
    void pdfOfNoPageIsOneBlankPage();
};

void tst_Output::fontsMapToInstalledFamilies_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("installed");
    QTest::newRow("Arial: metric twin") << "Arial"
                                        << "Liberation Sans";
    QTest::newRow("Verdana: wider fallback") << "Verdana"
                                             << "DejaVu Sans";
}

void tst_Output::fontsMapToInstalledFamilies()
{
    QFETCH(QString, family);
    QFETCH(QString, installed);
    QCOMPARE(QFontInfo(QFont(family)).family(), installed);
    FontEntry &entry = fontEntry(FontSpec {family, 8, true, false});
    QCOMPARE(entry.rawFont().familyName(), installed);
    QCOMPARE(entry.rawFont().weight(), int(QFont::Bold));
}

void tst_Output::paintsInOrder()
{
    Page page;
    page.size = QSizeF(60, 30);
    page.items.emplace_back(BoxPrim {QRectF(2, 2, 50, 20), QColor(0xEE, 0xEE, 0xEE), true});
    page.items.emplace_back(TextPrim {QRectF(5, 5, 40, 8), QStringLiteral("MMMM"),
        FontSpec {QStringLiteral("Arial"), 20, true, false}, Align::Left, Qt::black});
    page.items.emplace_back(LinePrim {QPointF(0, 25), QPointF(60, 25), 2});
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, 10);
    painter.end();
    // Inside the box, away from the text: the fill.
    QCOMPARE(image.pixelColor(450, 180), QColor(0xEE, 0xEE, 0xEE));
    // The outline, the rule, and the text over the box's fill.
    QVERIFY(qGray(image.pixel(200, 20)) < 0x80);
    QVERIFY(qGray(image.pixel(300, 250)) < 0x80);
    int dark = 0;
    for (int x = 50; x < 250; ++x)
        for (int y = 50; y < 130; ++y)
            dark += qGray(image.pixel(x, y)) < 0x60;
    QVERIFY2(dark > 500, qPrintable(QString::number(dark)));
    // Nothing outside the page's drawing.
    QCOMPARE(image.pixelColor(580, 10), QColor(Qt::white));
}

void tst_Output::paintsTextsThatNeedShaping()
{
    // A combining accent cannot be drawn glyph by glyph: the text is shaped instead.
    const FontSpec font {QStringLiteral("Arial"), 20, false, false};
    const QString text = QStringLiteral("Cafe\u0301");
    Page page;
    page.items.emplace_back(TextPrim {QRectF(5, 5, 40, 10), text, font, Align::Right, Qt::black});
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, 10);
    painter.end();
    int dark = 0;
    int rightmost = 0;
    for (int x = 0; x < 600; ++x)
        for (int y = 50; y < 150; ++y)
            if (qGray(image.pixel(x, y)) < 0x60) {
                ++dark;
                rightmost = std::max(rightmost, x);
            }
    QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
    // Right-aligned: the text ends at the rectangle's right edge (450 px), not beyond it.
    QVERIFY2(rightmost <= 452 && rightmost > 430, qPrintable(QString::number(rightmost)));
    QVERIFY(fontEntry(font).widthMm(text) > 0);
}

void tst_Output::pdfPutsTextsWherePagesSay()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sample.pdf"));
    Sample s;
    s.report.generate();
    writePdf(s.report, pdf);
    compareTexts(s.report.pages().front(), wordsOf(pdf, 1));
}

void tst_Output::cachedPagesOnADeviceWithMargins()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("margins.pdf"));
    Sample s;
    s.report.generate();
    {
        QPdfWriter writer(pdf);
        writer.setPageMargins(QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
        renderPages(s.report.pages(), writer);
    }
    compareTexts(s.report.pages().front(), wordsOf(pdf, 1));
}

void tst_Output::pdfIsTitledEmbedsFontsAndIsNotEncrypted()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("info.pdf"));
    Sample s;
    writePdf(s.report, pdf);
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("^Title:\\s+Report$"), QRegularExpression::MultilineOption)),
        qPrintable(info));
    QVERIFY(
        info.contains(QRegularExpression(QStringLiteral("^Encrypted:\\s+no$"), QRegularExpression::MultilineOption)));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("^Pages:\\s+1$"), QRegularExpression::MultilineOption)));
    QVERIFY(
        info.contains(QRegularExpression(QStringLiteral("^Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"),
            QRegularExpression::MultilineOption)));
    QStringList families;
    for (const auto &[name, embedded] : pdfwords::fontsOf(pdf)) {
        QVERIFY2(embedded, qPrintable(name));
        families.append(name);
    }
    families.sort();
    QCOMPARE(families,
        (QStringList {QStringLiteral("DejaVuSans"), QStringLiteral("LiberationSans"),
            QStringLiteral("LiberationSans-Bold"), QStringLiteral("LiberationSans-Italic")}));
}

void tst_Output::unwritableFileFails()
{
    Sample s;
    QVERIFY_THROWS_EXCEPTION(r11::Error, writePdf(s.report, QStringLiteral("/nonexistent-dir/x.pdf")));
}

void tst_Output::oneGenerationFeedsAPdfAndAnotherSink()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("fed.pdf"));
    Sample s;
    std::vector<Page> kept;
    PdfPageWriter writer(pdf, QStringLiteral("Report"), s.report.page.paper);
    s.report.generate([&](Page &page) {
        writer.add(page);
        kept.push_back(page);
    });
    writer.finish();
    QCOMPARE(kept.size(), size_t(1));
    compareTexts(kept.front(), wordsOf(pdf, 1));
}

void tst_Output::pdfOfNoPageIsOneBlankPage()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("blank.pdf"));
    writePdf(std::vector<Page> {}, pdf, QStringLiteral("Report"));
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Pages:\\s+1$"), QRegularExpression::MultilineOption)),
        qPrintable(info));
    QVERIFY(wordsOf(pdf, 1).isEmpty());
}

QTEST_MAIN(tst_Output)
#include "tst_output.moc"

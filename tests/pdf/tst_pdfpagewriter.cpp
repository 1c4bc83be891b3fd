// PDF files of report pages (writePdf, PdfPageWriter) read back with poppler's
// tools: texts where the pages say, in millimetres; the title, the embedded
// fonts and no encryption; failures; one generation feeding a PDF and another
// sink; a file of no page.
#include "base/errors.h"
#include "pdf/pdfpagewriter.h"
#include "support/outputsample.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace r11::banding;
using namespace r11::pdf;

namespace {

using outputsample::compareTexts;
using outputsample::Sample;
using pdfwords::runTool;
using pdfwords::wordsOf;

} // namespace

// Each test builds its own Sample and, where a file is written, its own temporary folder, which
// vanishes with its contents at the end of the test. No test depends on another.
class tst_PdfPageWriter : public QObject {
    Q_OBJECT
private slots:
    void pdfPutsTextsWherePagesSay();
    void pdfIsTitledEmbedsFontsAndIsNotEncrypted();
    void unwritableFileFails();
    void oneGenerationFeedsAPdfAndAnotherSink();
    void pdfOfNoPageIsOneBlankPage();
};

void tst_PdfPageWriter::pdfPutsTextsWherePagesSay()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sample.pdf"));
    Sample s;
    s.report.generate();
    writePdf(s.report, pdf);
    // Poppler counts pages from 1, so its page 1 is the front of the list.
    compareTexts(s.report.pages().front(), wordsOf(pdf, 1));
}

void tst_PdfPageWriter::pdfIsTitledEmbedsFontsAndIsNotEncrypted()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("info.pdf"));
    Sample s;
    writePdf(s.report, pdf);
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    // The multiline option lets ^ and $ match at each line of pdfinfo's output and not just at its
    // two ends.
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("^Title:\\s+Report$"), QRegularExpression::MultilineOption)),
        qPrintable(info));
    QVERIFY(
        info.contains(QRegularExpression(QStringLiteral("^Encrypted:\\s+no$"), QRegularExpression::MultilineOption)));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("^Pages:\\s+1$"), QRegularExpression::MultilineOption)));
    // A4 is 210 x 297 mm, or about 595.28 x 841.89 points. The height may read 841 or 842,
    // depending on how it was rounded.
    QVERIFY(
        info.contains(QRegularExpression(QStringLiteral("^Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"),
            QRegularExpression::MultilineOption)));
    QStringList families;
    for (const auto &[name, embedded] : pdfwords::fontsOf(pdf)) {
        QVERIFY2(embedded, qPrintable(name));
        families.append(name);
    }
    // Sorted, so the order of the fonts in the file does not matter; an extra, missing or repeated
    // font still fails.
    families.sort();
    QCOMPARE(families,
        (QStringList {QStringLiteral("DejaVuSans"), QStringLiteral("LiberationSans"),
            QStringLiteral("LiberationSans-Bold"), QStringLiteral("LiberationSans-Italic")}));
}

void tst_PdfPageWriter::unwritableFileFails()
{
    Sample s;
    // The folder does not exist, so the file cannot be created, and the failure must arrive as the
    // project's own exception type.
    QVERIFY_THROWS_EXCEPTION(r11::Error, writePdf(s.report, QStringLiteral("/nonexistent-dir/x.pdf")));
}

void tst_PdfPageWriter::oneGenerationFeedsAPdfAndAnotherSink()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("fed.pdf"));
    Sample s;
    std::vector<Page> kept;
    PdfPageWriter writer(pdf, QStringLiteral("Report"), s.report.page.paper);
    // The page is lent to the callback: the writer draws it first, then a copy is kept for the
    // comparison after generation.
    s.report.generate([&](Page &page) {
        writer.add(page);
        kept.push_back(page);
    });
    // The file has to be completed before poppler reads it below.
    writer.finish();
    QCOMPARE(kept.size(), size_t(1));
    compareTexts(kept.front(), wordsOf(pdf, 1));
}

void tst_PdfPageWriter::pdfOfNoPageIsOneBlankPage()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("blank.pdf"));
    // The empty list is passed with its type and a title, as there is no report here to take them
    // from.
    writePdf(std::vector<Page> {}, pdf, QStringLiteral("Report"));
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Pages:\\s+1$"), QRegularExpression::MultilineOption)),
        qPrintable(info));
    // The blank page must hold no words, not even the title.
    QVERIFY(wordsOf(pdf, 1).isEmpty());
}

// Laying out text with fonts needs a GUI application, which this macro creates.
QTEST_MAIN(tst_PdfPageWriter)
#include "tst_pdfpagewriter.moc"

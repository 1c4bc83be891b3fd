// The R11 pages printed through the print flow on every paper and orientation
// a user may pick in the print dialog's properties, read back with poppler:
// every page keeps its footer and its last row, and the whole page lands on
// the sheet, at its own size when the sheet holds it, scaled down and centred
// otherwise.
#include "preview/printflow.h"
#include "support/layout_fixture.h"
#include "support/pdfwords.h"
#include "support/testsupport.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace layouttest;

namespace {

// The page size of a PDF page in millimetres, from pdfinfo.
QSizeF sheetOf(const QString &pdf, int page)
{
    const QString info = pdfwords::runTool(QStringLiteral("pdfinfo"),
        {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf});
    static const QRegularExpression re(QStringLiteral(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"));
    const auto m = re.match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) * (25.4 / 72) : QSizeF();
}

// The text of the page model's lowest detail row: the SISBOV of its last carcass.
QString lastRowOf(const r11::banding::Page &page)
{
    const r11::banding::TextPrim *lowest = nullptr;
    for (const r11::banding::Primitive &item : page.items)
        if (const auto *text = std::get_if<r11::banding::TextPrim>(&item))
            if (text->text.startsWith(QLatin1String("105")) && (!lowest || text->rect.top() > lowest->rect.top()))
                lowest = text;
    return lowest ? lowest->text : QString();
}

} // namespace

class tst_LayoutPrint : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { r11::preview::setPrintDialogHandler({}); }
    void everyPaperAndOrientation_data();
    void everyPaperAndOrientation();
};

void tst_LayoutPrint::everyPaperAndOrientation_data()
{
    QTest::addColumn<int>("paper"); // QPageSize::PageSizeId
    QTest::addColumn<int>("orientation"); // QPageLayout::Orientation
    const struct {
        const char *name;
        QPageSize::PageSizeId id;
    } papers[] = {{"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}, {"A5", QPageSize::A5}, {"A3", QPageSize::A3}};
    for (const auto &paper : papers) {
        QTest::addRow("%s portrait", paper.name) << int(paper.id) << int(QPageLayout::Portrait);
        QTest::addRow("%s landscape", paper.name) << int(paper.id) << int(QPageLayout::Landscape);
    }
}

void tst_LayoutPrint::everyPaperAndOrientation()
{
    QFETCH(int, paper);
    QFETCH(int, orientation);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r11.pdf"));
    // What the dialog's properties leave in the printer, and a PDF file as the destination.
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(paper)));
        printer.setPageOrientation(QPageLayout::Orientation(orientation));
        return true;
    });
    // A lot of 70 rows fills its first page to the footer; the second lot ends the report.
    R11Fixture f({{1032, 7, 70}, {1035, 9, 2}});
    f.layout.report.generate(); // the pages on screen, as the preview has them before its print
    QVERIFY(r11::preview::printReport(f.layout.report));
    const std::vector<r11::banding::Page> &pages = f.layout.report.pages();
    QCOMPARE(pages.size(), std::size_t(3));

    // The sheet chosen, and where the 210 x 297 page lands on it.
    QSizeF sheet = QPageSize(QPageSize::PageSizeId(paper)).size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        sheet.transpose();
    const double scale = std::min({1.0, sheet.width() / 210, sheet.height() / 297});
    const QPointF origin((sheet.width() - 210 * scale) / 2, (sheet.height() - 297 * scale) / 2);
    auto onSheet = [&](double x, double y) { return origin + QPointF(x, y) * scale; };

    for (int n = 1; n <= 3; ++n) {
        const QSizeF printed = sheetOf(pdf, n);
        QVERIFY2(qAbs(printed.width() - sheet.width()) < 0.5 && qAbs(printed.height() - sheet.height()) < 0.5,
            qPrintable(QStringLiteral("page %1 is %2 x %3 mm").arg(n).arg(printed.width()).arg(printed.height())));
        const auto words = pdfwords::wordsOf(pdf, n);
        const QRectF paperRect(QPointF(), sheet);
        // The footer: its page caption and number, where the page puts them.
        const pdfwords::Word *caption
            = pdfwords::nearest(words, QStringLiteral("Pag.:"), onSheet(kMargin + 178.859, kFooterTop));
        QVERIFY2(caption, qPrintable(QStringLiteral("page %1 has no footer").arg(n)));
        QVERIFY(paperRect.contains(caption->mm));
        const QPointF expected = onSheet(kMargin + 178.859, kFooterTop + 0.265);
        QVERIFY2(QLineF(caption->mm.topLeft(), expected).length() < 0.5,
            qPrintable(QStringLiteral("page %1: footer at %2, %3 mm, expected %4, %5")
                           .arg(n)
                           .arg(caption->mm.left())
                           .arg(caption->mm.top())
                           .arg(expected.x())
                           .arg(expected.y())));
        const pdfwords::Word *number = pdfwords::nearest(words, QString::number(n), caption->mm.center());
        QVERIFY(number && paperRect.contains(number->mm));
        // The page's last row, and the top right corner ("R11").
        const QString lastRow = lastRowOf(pages[std::size_t(n - 1)]);
        QVERIFY(!lastRow.isEmpty());
        const pdfwords::Word *row = pdfwords::nearest(words, lastRow, onSheet(kMargin + 130, kFooterTop));
        QVERIFY2(row && paperRect.contains(row->mm), qPrintable(QStringLiteral("page %1 lost %2").arg(n).arg(lastRow)));
        const pdfwords::Word *corner
            = pdfwords::nearest(words, QStringLiteral("R11"), onSheet(kMargin + 195, kMargin + 27));
        QVERIFY(corner && paperRect.contains(corner->mm));
    }
    if (paper == QPageSize::A4 && orientation == QPageLayout::Landscape) {
        const QString png = r11::test::screenshotPath(QStringLiteral("landscape-last-page"));
        pdfwords::runTool(
            QStringLiteral("pdftoppm"), {"-f", "3", "-l", "3", "-r", "50", "-png", "-singlefile", pdf, png});
    }
}

QTEST_MAIN(tst_LayoutPrint)
#include "tst_layoutprint.moc"

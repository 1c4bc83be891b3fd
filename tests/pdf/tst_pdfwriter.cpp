// Our PDF writer against Qt's, the reference, on the same pages: the words
// and their boxes that pdftotext reads, the pages, the fonts that pdffonts
// lists, and the pages' pictures. Pictures of pages without text are equal to
// the pixel; where there is text, glyph edges may differ by a few grey levels,
// as Qt's writer re-encodes the outlines it embeds and ours keeps the font's.
#include "base/errors.h"
#include "pdf/pdfpagewriter.h"
#include "support/pdfwords.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace r11::banding;
using namespace r11::pdf;
using pdfwords::runTool;

// QTest's addColumn and QFETCH identify a column's type by its metatype, so the vector of pages
// needs one. The macro specialises a Qt template and has to stay at global scope, outside the
// unnamed namespace below, and ahead of the first use.
Q_DECLARE_METATYPE(std::vector<r11::banding::Page>)

namespace {

const FontSpec kRow {QStringLiteral("Arial"), 8, false, false};
const FontSpec kTitle {QStringLiteral("Arial"), 14, true, false};
const FontSpec kSmall {QStringLiteral("Arial"), 7, false, true};
const FontSpec kFooter {QStringLiteral("Verdana"), 9, false, false};

TextPrim text(const QRectF &mm, const QString &s, const FontSpec &font = kRow, Align align = Align::Left,
    const QColor &color = Qt::black)
{
    return TextPrim {mm, s, font, align, color};
}

// A table of `rows` rows a page: a framed header, ruled columns, numbers to the right.
std::vector<Page> rowPages(int pages, int rows)
{
    std::vector<Page> out;
    // Counts on across pages, so no two rows carry the same lot number: with 70 rows a page, page
    // 2 starts at "Lote 70".
    int n = 0;
    for (int p = 1; p <= pages; ++p) {
        Page page;
        page.number = p;
        // The box ends at 6.35 + 197.3 = 203.65 mm, the same right edge as the footer's rule and
        // page number; its bottom, 24.35, stays clear of the first row at 30.
        page.items.emplace_back(BoxPrim {QRectF(6.35, 6.35, 197.3, 18), QColor(0xEF, 0xEF, 0xEF), true});
        page.items.emplace_back(
            text(QRectF(60, 10, 120, 7), QStringLiteral("Carcaças Desclassificadas - pH"), kTitle, Align::Center));
        for (int r = 0; r < rows; ++r, ++n) {
            // Rows are 3.44 mm apart. The last of 70 ends at 30 + 70 * 3.44 = 270.8, above the
            // footer's rule at 285; 74 rows still fit (284.56), 75 would run across it.
            const double y = 30 + r * 3.44;
            // Each rule is as tall as the row pitch, so the pieces of successive rows meet end to
            // end and read as one column line. A gap or overlap by either writer shows in the
            // pictures.
            page.items.emplace_back(LinePrim {QPointF(6.6, y), QPointF(6.6, y + 3.44), 0.75});
            page.items.emplace_back(LinePrim {QPointF(40, y), QPointF(40, y + 3.44), 0.75});
            page.items.emplace_back(text(QRectF(7, y, 32, 3.44), QStringLiteral("Lote %1 Fazenda São João").arg(n)));
            // Values cycle from 5.50 to 6.46 and start over at n = 97, always with two decimals,
            // so right alignment is tried on texts of equal length but different digits.
            page.items.emplace_back(
                text(QRectF(41, y, 30, 3.44), QString::number(5.5 + (n % 97) / 100.0, 'f', 2), kRow, Align::Right));
            page.items.emplace_back(
                text(QRectF(72, y, 40, 3.44), QStringLiteral("Câmara %1").arg(n % 7), kSmall, Align::Center));
            if (r % 5 == 0)
                page.items.emplace_back(BoxPrim {QRectF(115, y, 20, 3.44), QColor(0xFF, 0xE0, 0xE0), false});
        }
        page.items.emplace_back(LinePrim {QPointF(6.35, 285), QPointF(203.65, 285), 0.5});
        page.items.emplace_back(text(QRectF(6.35, 286, 40, 4.2), QStringLiteral("VERANTIS"), kFooter));
        page.items.emplace_back(text(QRectF(180, 286, 23.65, 4.2), QStringLiteral("Página %1").arg(p), kRow,
            Align::Right, QColor(0x33, 0x33, 0x99)));
        out.push_back(std::move(page));
    }
    return out;
}

std::vector<Page> onePage(std::vector<Primitive> items)
{
    Page page;
    page.number = 1;
    page.items = std::move(items);
    return {page};
}

QImage logo()
{
    // The constructor leaves the pixels uninitialised; the loops below set every one. qRgb gives
    // full alpha, so the picture is opaque although the format has an alpha channel.
    QImage image(64, 32, QImage::Format_ARGB32);
    // Each channel stays within a byte: red reaches 63 * 4 = 252, green 31 * 8 = 248, and blue
    // falls to 255 - 126 = 129. Red varies only across and green only down, so a flipped, shifted
    // or transposed image cannot pass for the right one.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 8, 255 - x * 2));
    return image;
}

QStringList fontLines(const QString &pdf)
{
    // Name (its subset tag aside), type, encoding, embedded, subset, unicode map; not the object numbers.
    QStringList out;
    const QStringList lines = runTool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two lines are pdffonts' column titles and the dashes under them. A document
    // without fonts gives an empty list here.
    for (const QString &line : lines.mid(2)) {
        QStringList cols = line.simplified().split(QLatin1Char(' '));
        // The last two columns are the object's number and generation, which depend on the order a
        // writer numbers its objects in.
        cols = cols.mid(0, cols.size() - 2);
        // "ABCDEF+Arial" becomes "Arial": the six letters are a tag each writer picks for its own
        // subset.
        cols.first().remove(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")));
        out << cols.join(QLatin1Char(' '));
    }
    return out;
}

QString pageCount(const QString &pdf)
{
    // Takes what follows the label up to the end of that line: "Pages:   3" and its line break
    // give "3".
    return runTool(QStringLiteral("pdfinfo"), {pdf})
        .section(QStringLiteral("Pages:"), 1)
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

QList<QImage> pictures(const QString &pdf, const QString &prefix)
{
    // The tool writes one file a page, named from the prefix, a dash and the page number. At 50
    // dots an inch a pixel is about half a millimetre.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), pdf, prefix});
    QList<QImage> out;
    QDir dir = QFileInfo(prefix).dir();
    const QString base = QFileInfo(prefix).fileName();
    // pdftoppm pads page numbers to equal width, so order by name is order by page. The prefix in
    // the pattern keeps the two writers' files apart in the folder they share.
    for (const QString &name : dir.entryList({base + QStringLiteral("-*.ppm")}, QDir::Files, QDir::Name))
        out << QImage(dir.filePath(name));
    return out;
}

// A glyph a quarter pixel off moves its edges by a quarter of full ink; the
// outlines' own re-encoding by Qt's writer stays far under that.
constexpr int kGlyphEdges = 16;

// The result is the largest gap in any single channel, not a sum: pixels (10, 0, 0) and (0, 4, 0)
// are 10 apart. Both images must have the same size, as b is read at a's coordinates; the caller
// compares sizes first.
int largestGreyDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

class tst_PdfWriter : public QObject {
    Q_OBJECT
private slots:
    void sameAsQtWriter_data();
    void sameAsQtWriter();
    void unwritableFileFails();
};

void tst_PdfWriter::sameAsQtWriter_data()
{
    QTest::addColumn<std::vector<Page>>("pages");
    QTest::addColumn<int>("greyTolerance");
    QTest::newRow("plain rows over pages") << rowPages(3, 70) << kGlyphEdges;
    // No text here, so the tolerance is 0. The edge cases are a box with an invalid colour, a
    // slanted line, and a line whose two ends are the same point.
    QTest::newRow("boxes and rules") << onePage({
        BoxPrim {QRectF(10, 10, 80, 30), QColor(0xEE, 0xEE, 0xEE), true},
        BoxPrim {QRectF(12, 12, 20, 5), QColor(0x99, 0xCC, 0xFF), false},
        BoxPrim {QRectF(40, 12, 20, 5), QColor(), true},
        LinePrim {QPointF(10, 20), QPointF(90, 20), 0.75},
        LinePrim {QPointF(50, 10), QPointF(50, 40), 0.75},
        LinePrim {QPointF(10, 45), QPointF(90, 60), 2},
        LinePrim {QPointF(30, 50), QPointF(30, 50), 1},
    }) << 0;
    QTest::newRow("right and centre aligned") << onePage({
        text(QRectF(20, 20, 60, 5), QStringLiteral("à direita 123,45"), kRow, Align::Right),
        text(QRectF(20, 30, 60, 5), QStringLiteral("ao centro"), kTitle, Align::Center),
        text(QRectF(20, 40, 60, 5), QStringLiteral("Itálico à esquerda"), kSmall),
    }) << kGlyphEdges;
    // Boxes of 12 mm are too narrow for the name, cut once from the left and once from the right
    // edge; the last box has no width at all.
    QTest::newRow("clipped text") << onePage({
        text(QRectF(20, 20, 12, 4), QStringLiteral("Fazenda Santa Terezinha do Norte")),
        text(QRectF(20, 30, 12, 4), QStringLiteral("Fazenda Santa Terezinha do Norte"), kRow, Align::Right),
        text(QRectF(20, 40, 0, 4), QStringLiteral("nada cabe")),
    }) << kGlyphEdges;
    // A letter with a separate combining accent and a right-to-left script cannot be set one glyph
    // per character. The plain text after them checks that drawing goes on normally afterwards.
    QTest::newRow("texts that need shaping") << onePage({
        text(QRectF(20, 20, 60, 8), QStringLiteral("Cafe\u0301 com leite"), kTitle, Align::Right),
        text(QRectF(20, 35, 60, 8), QStringLiteral("مرحبا بالعالم"), kRow),
        text(QRectF(20, 50, 60, 8), QStringLiteral("antes e depois"), kRow),
    }) << kGlyphEdges;
    QTest::newRow("logo image") << onePage({
        ImagePrim {QRectF(10, 10, 40, 20), logo()},
        BoxPrim {QRectF(8, 8, 44, 24), QColor(), true},
        ImagePrim {QRectF(60, 10, 20, 10), logo()},
    }) << 0;
    QTest::newRow("logo image and title") << onePage({
        ImagePrim {QRectF(10, 10, 40, 20), logo()},
        text(QRectF(55, 15, 60, 5), QStringLiteral("Frigorífico"), kTitle),
    }) << kGlyphEdges;
    // No pages at all: both writers must still produce a file the tools can read, and agree on its
    // page count.
    QTest::newRow("empty report") << std::vector<Page> {} << 0;
}

void tst_PdfWriter::sameAsQtWriter()
{
    QFETCH(std::vector<Page>, pages);
    QFETCH(int, greyTolerance);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString qt = dir.filePath(QStringLiteral("qt.pdf"));
    writePdf(pages, ours, QStringLiteral("Report"), PdfWriterKind::Own);
    writePdf(pages, qt, QStringLiteral("Report"), PdfWriterKind::Qt);

    // A failed comparison ends the test, so the cheap and telling checks come first: pages, then
    // words and fonts, and pixels last.
    QCOMPARE(pageCount(ours), pageCount(qt));
    QCOMPARE(pdfwords::wordBoxLines(ours), pdfwords::wordBoxLines(qt));
    QCOMPARE(fontLines(ours), fontLines(qt));

    const QList<QImage> ourPictures = pictures(ours, dir.filePath(QStringLiteral("ours")));
    const QList<QImage> qtPictures = pictures(qt, dir.filePath(QStringLiteral("qt")));
    // The counts must agree before the loop, which indexes both lists by the first one's size.
    QCOMPARE(ourPictures.size(), qtPictures.size());
    for (qsizetype i = 0; i < ourPictures.size(); ++i) {
        QCOMPARE(ourPictures[i].size(), qtPictures[i].size());
        const int worst = largestGreyDifference(ourPictures[i], qtPictures[i]);
        QVERIFY2(
            worst <= greyTolerance, qPrintable(QStringLiteral("page %1: %2 grey levels apart").arg(i + 1).arg(worst)));
    }
}

void tst_PdfWriter::unwritableFileFails()
{
    // The folder does not exist, so the file cannot be opened; the failure must come out as the
    // program's own exception and not as a silent return.
    QVERIFY_THROWS_EXCEPTION(r11::Error,
        writePdf(
            rowPages(1, 3), QStringLiteral("/nonexistent-dir/x.pdf"), QStringLiteral("Report"), PdfWriterKind::Own));
}

// Fonts need a GUI application object, which this macro creates and the guiless one does not.
QTEST_MAIN(tst_PdfWriter)
#include "tst_pdfwriter.moc"

// Output devices: the fonts the engine gets, a page painted on an image, and
// cached pages painted on a PDF device with margins, read back with poppler's
// tools, in millimetres.
#include "banding/fontcache.h"
#include "banding/output.h"
#include "support/outputsample.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace r11::banding;

namespace {

using outputsample::compareTexts;
using outputsample::Sample;
using pdfwords::wordsOf;

} // namespace

class tst_Output : public QObject {
    Q_OBJECT
private slots:
    void fontsMapToInstalledFamilies_data();
    void fontsMapToInstalledFamilies();
    void paintsInOrder();
    void paintsTextsThatNeedShaping();
    void cachedPagesOnADeviceWithMargins();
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

QTEST_MAIN(tst_Output)
#include "tst_output.moc"

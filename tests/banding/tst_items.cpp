// Where items land on the page, in millimetres: a one-row report on a
// 100 x 100 mm page with 10 mm margins, so a detail band starts at (10, 10).
#include "banding/fontcache.h"
#include "banding/report.h"
#include "base/formatsettings.h"
#include "support/tablepipeline.h"

#include <QImage>
#include <QRawFont>
#include <QTest>

using namespace r11::banding;

namespace {

// Tests that measure text pass this same spec to the item and to referenceWidthMm, so both sides
// speak of one font and size.
const FontSpec kArial8 {QStringLiteral("Arial"), 8, false, false};
constexpr double kTolerance = 0.01; // mm

// Width of a text measured independently of the engine's tables: the font's
// own advances at one pixel per font unit, scaled to the point size.
double referenceWidthMm(const QString &text, const FontSpec &spec)
{
    QFont font(spec.family);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    QRawFont raw = QRawFont::fromFont(font);
    // With as many pixels to the em as the font has units, each advance comes out in font units.
    // Design metrics keep hinting from rounding them.
    raw.setPixelSize(raw.unitsPerEm());
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    double units = 0;
    for (const QPointF &advance : raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics))
        units += advance.x();
    // Units over units per em gives ems, times the point size gives points, and 25.4 / 72 turns
    // points into millimetres: one em at 8 pt is about 2.82 mm.
    return units / raw.unitsPerEm() * spec.pointSize * 25.4 / 72;
}

// A test adds items and rows first and then calls page(), which generates the report. The pipeline
// is declared before the report that points at it, so it is destroyed after it.
struct OneRow {
    TablePipeline rows {
        {QStringLiteral("NAME"), QStringLiteral("SEQ")}, {{QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 7}}};
    Report report;
    OneRow()
    {
        report.page.paper = QSizeF(100, 100);
        report.page.margins = QMarginsF(10, 10, 10, 10);
        report.pipeline = &rows;
        report.detail.height = 20;
    }
    const Page &page()
    {
        // Each call generates anew and replaces the pages, so a reference or a TextPrim pointer
        // from an earlier call must not be used after another one.
        report.generate();
        return report.pages().front();
    }
};

std::vector<const TextPrim *> textsOf(const Page &page)
{
    // The pointers lead into page.items and are good only as long as that page is. They keep the
    // order in which the items are painted.
    std::vector<const TextPrim *> texts;
    for (const Primitive &p : page.items)
        if (const auto *t = std::get_if<TextPrim>(&p))
            texts.push_back(t);
    return texts;
}

} // namespace

class tst_Items : public QObject {
    Q_OBJECT
private slots:
    void autoSizedLabels_data();
    void autoSizedLabels();
    void fixedLabelKeepsItsRectangle();
    void fieldIsCutAtItsWidth();
    void fittedImages_data();
    void fittedImages();
    void graphicsGoBeneathTexts();
    void systemVariablesAndCounts();
    void hiddenItemsPrintNothing();
    void rulesOfConsecutiveBandsJoin();
    void countsAreNeverCut();
};

void tst_Items::autoSizedLabels_data()
{
    // The alignment travels through the table as an int and is cast back to Align in the test.
    QTest::addColumn<int>("align");
    QTest::addColumn<QString>("edge");
    QTest::newRow("left keeps its left edge") << int(Align::Left) << "left";
    QTest::newRow("right keeps its right edge") << int(Align::Right) << "right";
    QTest::newRow("centred keeps its centre") << int(Align::Center) << "centre";
}

void tst_Items::autoSizedLabels()
{
    QFETCH(int, align);
    QFETCH(QString, edge);
    OneRow r;
    const QString caption = QStringLiteral("Propriedade Rural:");
    // In the band the rectangle runs from 20 to 70, on the paper from 30 to 80 with its centre at
    // 55. Its 50 mm width only fixes these anchors; the printed width comes from the text.
    r.report.detail.add<Label>(QRectF(20, 5, 50, 4), caption, kArial8, Align(align));
    const TextPrim &t = *textsOf(r.page()).at(0);
    const double width = referenceWidthMm(caption, kArial8);
    QVERIFY2(qAbs(t.rect.width() - width) < kTolerance, qPrintable(QString::number(t.rect.width() - width)));
    QCOMPARE(t.rect.top(), 15.0);
    if (edge == QLatin1String("left"))
        QCOMPARE(t.rect.left(), 30.0);
    else if (edge == QLatin1String("right"))
        QVERIFY(qFuzzyCompare(t.rect.right(), 80.0));
    else
        QVERIFY(qFuzzyCompare(t.rect.center().x(), 55.0));
    QCOMPARE(t.text, caption);
    QCOMPARE(int(t.align), align);
}

void tst_Items::fixedLabelKeepsItsRectangle()
{
    OneRow r;
    Label &label
        = r.report.detail.add<Label>(QRectF(20, 5, 30, 4), QStringLiteral("Habilitação"), kArial8, Align::Center);
    // Must be set before page() generates. With it off, the given 30 x 4 mm rectangle is kept and
    // only moved by the 10 mm margins.
    label.autoSize = false;
    const TextPrim &t = *textsOf(r.page()).at(0);
    QCOMPARE(t.rect, QRectF(30, 15, 30, 4));
    QCOMPARE(t.text, QStringLiteral("Habilitação"));
    QCOMPARE(t.align, Align::Center);
}

void tst_Items::fieldIsCutAtItsWidth()
{
    OneRow r;
    r.report.detail.add<DBText>(QRectF(0, 0, 15, 4), QStringLiteral("NAME"), kArial8);
    const TextPrim &t = *textsOf(r.page()).at(0);
    const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Keeps a nearly empty text from passing as a correct cut.
    QVERIFY(t.text.size() > 3);
    QVERIFY(t.text.size() < full.size());
    QVERIFY(full.startsWith(t.text));
    QVERIFY(referenceWidthMm(t.text, kArial8) <= 15 + kTolerance);
    // Together with the line above, this pins the cut to the longest prefix that fits: what is
    // printed stays within 15 mm, and one letter more would not.
    QVERIFY(referenceWidthMm(full.left(t.text.size() + 1), kArial8) > 15);
    // Only the text is cut; the rectangle keeps the field's full width.
    QCOMPARE(t.rect, QRectF(10, 10, 15, 4));
}

void tst_Items::fittedImages_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QRectF>("expected");
    // The area is 40 x 20 mm at (5, 2) in the band, (15, 12) on the paper.
    QTest::newRow("wide: full width, centred vertically") << QSize(200, 50) << QRectF(15, 17, 40, 10);
    // The tighter side sets the scale: 20 mm / 100 px = 0.2, so the picture is 10 x 20 mm and
    // starts at 15 + (40 - 10) / 2 = 30.
    QTest::newRow("tall: full height, centred horizontally") << QSize(50, 100) << QRectF(30, 12, 10, 20);
    // 4 x 2 has the same 2:1 shape as the area, so it fills it without a gap.
    QTest::newRow("small: scaled up") << QSize(4, 2) << QRectF(15, 12, 40, 20);
}

void tst_Items::fittedImages()
{
    QFETCH(QSize, pixels);
    QFETCH(QRectF, expected);
    OneRow r;
    Image &image = r.report.detail.add<Image>(QRectF(5, 2, 40, 20));
    image.picture = QImage(pixels, QImage::Format_RGB32);
    // A QImage made from a size has uninitialised pixels, so it is filled before use.
    image.picture.fill(Qt::red);
    const Page &page = r.page();
    QCOMPARE(int(page.items.size()), 1);
    const auto *prim = std::get_if<ImagePrim>(&page.items.front());
    QVERIFY(prim);
    // Scaling and centring are floating-point sums, so each side is compared within 1e-9 and the
    // actual rectangle is shown on failure.
    QVERIFY2(qAbs(prim->rect.left() - expected.left()) < 1e-9 && qAbs(prim->rect.top() - expected.top()) < 1e-9
            && qAbs(prim->rect.width() - expected.width()) < 1e-9
            && qAbs(prim->rect.height() - expected.height()) < 1e-9,
        qPrintable(QStringLiteral("%1 %2 %3 %4")
                       .arg(prim->rect.left())
                       .arg(prim->rect.top())
                       .arg(prim->rect.width())
                       .arg(prim->rect.height())));
}

void tst_Items::graphicsGoBeneathTexts()
{
    OneRow r;
    // The label is added first and must still come out last. The boxes and the rule keep the order
    // they were added in.
    r.report.detail.add<Label>(QRectF(1, 1, 0, 4), QStringLiteral("over"), kArial8);
    r.report.detail.add<Box>(QRectF(0, 0, 50, 6));
    r.report.detail.add<Box>(QRectF(50, 0, 10, 6), QColor(0xEE, 0xEE, 0xEE), false);
    r.report.detail.add<Rule>(QPointF(0, 6), QPointF(60, 6));
    const Page &page = r.page();
    QCOMPARE(int(page.items.size()), 4);
    const auto *box = std::get_if<BoxPrim>(&page.items[0]);
    QVERIFY(box);
    QCOMPARE(box->rect, QRectF(10, 10, 50, 6));
    // The first box is given no colour or outline flag, so this and the next check pin the
    // defaults: white fill, outlined. The rule's 0.75 pt below is a default as well.
    QCOMPARE(box->fill, QColor(Qt::white));
    QVERIFY(box->outline);
    const auto *grey = std::get_if<BoxPrim>(&page.items[1]);
    QVERIFY(grey);
    QCOMPARE(grey->fill, QColor(0xEE, 0xEE, 0xEE));
    QVERIFY(!grey->outline);
    const auto *rule = std::get_if<LinePrim>(&page.items[2]);
    QVERIFY(rule);
    QCOMPARE(rule->from, QPointF(10, 16));
    QCOMPARE(rule->to, QPointF(70, 16));
    QCOMPARE(rule->widthPt, 0.75);
    QVERIFY(std::holds_alternative<TextPrim>(page.items[3]));
}

void tst_Items::systemVariablesAndCounts()
{
    // The format settings are shared by the whole process, so a copy is kept. It is put back
    // before the first comparison, because a failing QCOMPARE leaves the function at once.
    const r11::FormatSettings saved = r11::formatSettings();
    r11::formatSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
    OneRow r;
    r.rows.rows().append({QStringLiteral("B"), QVariant()});
    r.rows.rows().append({QStringLiteral("C"), 9});
    // A fixed clock makes the printed date independent of the day the test runs.
    r.report.clock = [] { return QDate(2024, 3, 14); };
    r.report.detail.height = 5;
    r.report.pageFooter.height = 5;
    r.report.pageFooter.add<SystemVariable>(QRectF(0, 0, 20, 4), SystemVariable::PrintDate, kArial8);
    r.report.pageFooter.add<SystemVariable>(QRectF(60, 0, 20, 4), SystemVariable::PageNumber, kArial8, Align::Right);
    r.report.summary.height = 5;
    r.report.summary.add<Count>(QRectF(0, 0, 20, 4), QStringLiteral("SEQ"), kArial8);
    QStringList texts;
    for (const TextPrim *t : textsOf(r.page()))
        texts.append(t->text);
    r11::formatSettings() = saved;
    // The null SEQ is not counted.
    QCOMPARE(texts, (QStringList {QStringLiteral("2"), QStringLiteral("14/03/2024"), QStringLiteral("1")}));
    // The page number was added last to the footer, the last band printed, so it is the last text.
    // Its right edge is 10 + 60 + 20 = 90, and the footer's top is 100 - 10 - 5 = 85.
    const auto pageNumber = textsOf(r.report.pages().front()).back();
    QVERIFY(qFuzzyCompare(pageNumber->rect.right(), 90.0));
    QCOMPARE(pageNumber->rect.top(), 85.0);
}

void tst_Items::hiddenItemsPrintNothing()
{
    OneRow r;
    r.report.detail.add<Label>(QRectF(0, 0, 0, 4), QStringLiteral("shown"), kArial8);
    r.report.detail.add<Label>(QRectF(0, 5, 0, 4), QStringLiteral("hidden"), kArial8).visible = false;
    r.report.detail.add<Box>(QRectF(0, 0, 10, 10)).visible = false;
    const auto texts = textsOf(r.page());
    // The count covers all kinds of primitive, so it also shows that the hidden box left nothing.
    QCOMPARE(int(r.report.pages().front().items.size()), 1);
    QCOMPARE(texts.front()->text, QStringLiteral("shown"));
}

void tst_Items::rulesOfConsecutiveBandsJoin()
{
    OneRow r;
    r.rows.rows().append({QStringLiteral("B"), 8});
    r.rows.rows().append({QStringLiteral("C"), 9});
    r.report.detail.height = 5;
    r.report.detail.add<Rule>(QPointF(0, 0), QPointF(0, 5));
    // Drawn from bottom to top on purpose: the joined line must still run from 10 down to 25, as
    // QLineF compares its end points in order.
    r.report.detail.add<Rule>(QPointF(30, 5), QPointF(30, 0));
    // These lie at 15, 20 and 25 mm, side by side and not end to end, so they must stay three
    // lines.
    r.report.detail.add<Rule>(QPointF(0, 5), QPointF(40, 5));
    std::vector<QLineF> lines;
    for (const Primitive &p : r.page().items)
        if (const auto *l = std::get_if<LinePrim>(&p))
            lines.emplace_back(l->from, l->to);
    // Two columns over the three bands, and the three bottom lines each on its own.
    QCOMPARE(int(lines.size()), 5);
    QCOMPARE(lines[0], QLineF(10, 10, 10, 25));
    QCOMPARE(lines[1], QLineF(40, 10, 40, 25));
    QCOMPARE(lines[2], QLineF(10, 15, 50, 15));
    QCOMPARE(lines[4], QLineF(10, 25, 50, 25));
}

void tst_Items::countsAreNeverCut()
{
    OneRow r;
    // Eleven rows and the fixture's own make 12, a count of two digits. The row with SEQ 0 counts,
    // since only null is left out.
    for (int i = 0; i < 11; ++i)
        r.rows.rows().append({QStringLiteral("X"), i});
    r.report.detail.height = 1;
    r.report.summary.height = 5;
    // The field is 1 mm wide, from 40 to 41 in the band. The count is wider and grows to the left,
    // keeping its right edge at 10 + 41 = 51 on the paper.
    r.report.summary.add<Count>(QRectF(40, 0, 1, 4), QStringLiteral("SEQ"), kArial8, Align::Right);
    const TextPrim &count = *textsOf(r.page()).at(0);
    QCOMPARE(count.text, QStringLiteral("12"));
    QVERIFY(qFuzzyCompare(count.rect.right(), 51.0));
    QVERIFY(qAbs(count.rect.width() - referenceWidthMm(QStringLiteral("12"), kArial8)) < kTolerance);
}

QTEST_MAIN(tst_Items)
#include "tst_items.moc"

// The items of the R11 page in millimetres on the paper: texts by their
// aligned edge and top, boxes, rules, the logo and the footer's emission date.
#include "support/layout_fixture.h"

#include <QTest>

using namespace layouttest;
using namespace r11::banding;

namespace {

// Generates the report from the fixture and inspects the primitives on its first page: texts,
// boxes, lines and images, held as variants in one list. Their coordinates are absolute
// millimetres on the paper, while the expected values are mostly offsets from the margin and from
// the top of a band, so the tests add kMargin and the band's top before comparing. The helpers
// below pick primitives by kind or by text and position. Some tests change the fixture and
// generate again to see what is kept. This tolerance absorbs the rounding of summed decimals.
constexpr double kEps = 1e-6;
// The lot header is the first band of the body, so both start at the same height.
constexpr double kLotTop = kBodyTop;
// The lot header is 21.431 mm high: its column titles start at 15.081 and are 6.350 high.
constexpr double kDetailTop = kBodyTop + 21.431;

// The height is part of the search because texts repeat on the page: "Lote:" stands in the page
// header and in the lot header, and "3" is the count in three bands. Returns null when nothing
// matches; otherwise the pointer refers into the page and is valid only as long as the page's
// items are.
const TextPrim *findText(const Page &page, const QString &text, double top)
{
    for (const Primitive &p : page.items)
        if (const auto *t = std::get_if<TextPrim>(&p); t && t->text == text && qAbs(t->rect.top() - top) < 0.01)
            return t;
    return nullptr;
}

// Collects the primitives of one kind in the order of the page's items. The pointers refer into
// the page, so it must outlive the result and stay unchanged; a later generate() can invalidate
// them.
template <class T> std::vector<const T *> all(const Page &page)
{
    std::vector<const T *> out;
    for (const Primitive &p : page.items)
        if (const auto *t = std::get_if<T>(&p))
            out.push_back(t);
    return out;
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    return qAbs(a.left() - b.left()) < kEps && qAbs(a.top() - b.top()) < kEps && qAbs(a.width() - b.width()) < kEps
        && qAbs(a.height() - b.height()) < kEps;
}

// Turns each text below the footer's top into "text@left,top" with three decimals. The strings are
// independent of the page, so two generations can be compared, and a moved text shows up as a
// different string.
QStringList footerTexts(const Page &page)
{
    QStringList out;
    for (const TextPrim *t : all<TextPrim>(page))
        if (t->rect.top() > kFooterTop)
            out.append(
                QStringLiteral("%1@%2,%3").arg(t->text).arg(t->rect.left(), 0, 'f', 3).arg(t->rect.top(), 0, 'f', 3));
    return out;
}

} // namespace

class tst_LayoutItems : public QObject {
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void fonts();
    void boxesAndRules();
    void emissionDateHiddenLeavesTheRestInPlace();
    void logo();
    void headerListsAndCutFields();
};

// Each row gives the aligned edge and the top of one text, as offsets from the margin and from its
// band. For centred texts, x is the middle of the field, for example (143.934 + 159.015) / 2 =
// 151.4745.
void tst_LayoutItems::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("bandTop");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("top");

    // The bands follow each other without gaps: the fixture's three details of 3.440 mm put the
    // chamber footer 10.320 mm below the first detail. A change in one band's height shifts all
    // the tops computed after it.
    const double chamberFooter = kDetailTop + 3 * 3.440;
    const double lotFooter = chamberFooter + 4.763;
    const double summary = lotFooter + 4.763;
    const double legend = summary + 10.319;
    struct Row {
        const char *name;
        const char *text;
        double bandTop;
        const char *edge;
        double x, top;
    };
    const Row rows[] = {
        {"title", "Carcaças Desclassificadas - pH", kMargin, "right", 196.851, 11.642},
        {"line caption", "Linha Produção:", kMargin, "right", 35.190, 20.638},
        {"line", "1 - ABATE BOVINOS", kMargin, "left", 36.513, 20.638},
        {"date caption", "Data do Abate:", kMargin, "right", 35.190, 24.606},
        {"slaughter date", "14/03/2024", kMargin, "left", 36.513, 24.606},
        {"SIF", "Serviço de Inspeção Federal - 1234 - CÁCERES-MT", kMargin, "right", 184.680, 25.665},
        {"R11", "R11", kMargin, "right", 195.528, 24.871},
        {"lots caption", "Lote:", kMargin, "right", 35.189, 28.575},
        {"lots", "<Todos>", kMargin, "left", 36.513, 28.840},
        {"chambers caption", "Câmara:", kMargin, "right", 35.190, 32.808},
        {"chambers", "<Todas>", kMargin, "left", 36.513, 33.073},
        {"lot caption", "Lote:", kLotTop, "right", 35.189, 1.323},
        {"lot", "1032", kLotTop, "left", 36.513, 1.323},
        {"rancher caption", "Pecuarista:", kLotTop, "right", 35.189, 5.821},
        {"rancher", "JOÃO DA SILVA", kLotTop, "left", 36.513, 5.556},
        {"farm caption", "Propriedade Rural:", kLotTop, "right", 35.190, 10.054},
        {"farm", "FAZENDA BOA VISTA - CÁCERES-MT", kLotTop, "left", 36.513, 10.054},
        {"title Câmara", "Câmara", kLotTop, "right", 11.642, 16.933},
        {"title Descrição", "Descrição Câmara", kLotTop, "left", 14.023, 16.933},
        {"title Seq.", "Seq.", kLotTop, "right", 104.775, 16.933},
        {"title Banda", "Banda", kLotTop, "right", 115.358, 16.933},
        {"title SISBOV", "SISBOV", kLotTop, "left", 123.825, 16.933},
        {"title Habilitação", "Habilitação", kLotTop, "centre", (143.934 + 159.015) / 2, 16.933},
        {"title Data Verificação", "Data Verificação", kLotTop, "left", 161.396, 16.933},
        {"title pH", "pH", kLotTop, "centre", (189.807 + 193.575) / 2, 16.933},
        {"chamber", " 007", kDetailTop, "right", 10.055, 0},
        {"chamber description", "CÂMARA FRIA 7", kDetailTop, "left", 14.023, 0},
        {"sequence", "101", kDetailTop, "right", 104.775, 0},
        {"band", "AB", kDetailTop, "centre", (107.950 + 114.300) / 2, 0},
        {"SISBOV", "105000000000101", kDetailTop, "centre", (116.681 + 141.816) / 2, 0},
        {"code", "UE", kDetailTop, "centre", (143.934 + 159.015) / 2, 0},
        {"opening date", "15/03/2024", kDetailTop, "left", 161.396, 0},
        {"pH, two decimals", "6,23", kDetailTop, "centre", (188.119 + 194.998) / 2, 0},
        {"chamber total caption", "Total de Carcaças por Câmara", chamberFooter, "left", 0.265, 0.529},
        {"chamber count", "3", chamberFooter, "right", 104.775, 0.794},
        {"lot total caption", "Total de Carcaças por Lote", lotFooter, "left", 0.529, 0.529},
        {"lot count", "3", lotFooter, "right", 104.775, 0.529},
        {"report total caption", "Total de Carcaças Desclassificadas por PH", summary, "left", 0.529, 0.529},
        {"report count", "3", summary, "right", 104.775, 0.529},
        {"legend title", "Legenda", legend, "left", 1.852, 1.323},
        {"legend code", "C0", legend + 5.821, "centre", (1.323 + 11.113) / 2, 0.794},
        {"legend description", "Destino 0", legend + 5.821, "left", 15.346, 0.794},
        {"software", "VERANTIS Software", kFooterTop, "left", 0, 0.529},
        {"user caption", "Usuário:", kFooterTop, "left", 58.738, 0.529},
        {"user", "OPERADOR", kFooterTop, "left", 73.554, 0.529},
        {"emission caption", "Emissão:", kFooterTop, "left", 125.677, 0.265},
        {"emission date", "20/03/2024", kFooterTop, "left", 142.082, 0.265},
        {"page caption", "Pag.:", kFooterTop, "left", 178.859, 0.265},
        {"page number", "1", kFooterTop, "right", 196.586, 0.265},
    };
    // The texts contain accented letters and are read as UTF-8; the edge names are plain ASCII.
    for (const Row &r : rows)
        QTest::newRow(r.name) << QString::fromUtf8(r.text) << r.bandTop << QString::fromLatin1(r.edge) << r.x << r.top;
}

void tst_LayoutItems::texts()
{
    QFETCH(QString, text);
    QFETCH(double, bandTop);
    QFETCH(QString, edge);
    QFETCH(double, x);
    QFETCH(double, top);
    R11Fixture f;
    // A reference into the report's pages, so the fixture must stay alive and must not generate
    // again while it is used.
    const Page &page = f.generate().front();
    const TextPrim *t = findText(page, text, bandTop + top);
    // Has to come before the pointer is used: a failed check leaves the function, so a missing
    // text is reported instead of dereferencing null.
    QVERIFY2(t, qPrintable(text));
    // Only the edge the text is aligned to is compared. Any edge name other than "left" or "right"
    // is taken as centre.
    const double at = edge == QLatin1String("left") ? t->rect.left()
        : edge == QLatin1String("right")            ? t->rect.right()
                                                    : t->rect.center().x();
    QVERIFY2(qAbs(at - (kMargin + x)) < 1e-3, qPrintable(QStringLiteral("%1 at %2").arg(edge).arg(at - kMargin)));
}

void tst_LayoutItems::fonts()
{
    R11Fixture f;
    const Page &page = f.generate().front();
    // Describes a font as family, size and then the styles that are set, such as "Arial 8 bold
    // italic". A text that isn't found gives "missing", so the comparison fails with a readable
    // value.
    auto fontOf = [&](const char *text, double top) {
        const TextPrim *t = findText(page, QString::fromUtf8(text), top);
        return t ? QStringLiteral("%1 %2%3%4")
                       .arg(t->font.family)
                       .arg(t->font.pointSize)
                       .arg(t->font.bold ? QStringLiteral(" bold") : QString())
                       .arg(t->font.italic ? QStringLiteral(" italic") : QString())
                 : QStringLiteral("missing");
    };
    QCOMPARE(fontOf("Carcaças Desclassificadas - pH", kMargin + 11.642), QStringLiteral("Arial 14 bold"));
    QCOMPARE(fontOf("R11", kMargin + 24.871), QStringLiteral("Arial 11 bold"));
    QCOMPARE(
        fontOf("Serviço de Inspeção Federal - 1234 - CÁCERES-MT", kMargin + 25.665), QStringLiteral("Arial 8 italic"));
    // The caption and its value share a height and differ only in bold, which the next check
    // shows.
    QCOMPARE(fontOf("Lote:", kLotTop + 1.323), QStringLiteral("Arial 8 bold italic"));
    QCOMPARE(fontOf("1032", kLotTop + 1.323), QStringLiteral("Arial 8 italic"));
    QCOMPARE(fontOf("Seq.", kLotTop + 16.933), QStringLiteral("Arial 8 bold"));
    QCOMPARE(fontOf("6,23", kDetailTop), QStringLiteral("Arial 7"));
    QCOMPARE(fontOf("Total de Carcaças por Câmara", kDetailTop + 3 * 3.44 + 0.529), QStringLiteral("Arial 9 bold"));
    QCOMPARE(fontOf("VERANTIS Software", kFooterTop + 0.529), QStringLiteral("Verdana 9"));
    QCOMPARE(fontOf("Pag.:", kFooterTop + 0.265), QStringLiteral("Arial 10"));
}

void tst_LayoutItems::boxesAndRules()
{
    R11Fixture f;
    const Page &page = f.generate().front();
    const auto boxes = all<BoxPrim>(page);
    // Adds the margin horizontally only: callers pass x from the left margin but y already
    // measured on the paper. One box matching in position, fill and outline is enough; further
    // boxes don't matter.
    auto hasBox = [&](const QRectF &r, const QColor &fill, bool outline) {
        return std::any_of(boxes.begin(), boxes.end(), [&](const BoxPrim *b) {
            return sameRect(b->rect, r.translated(kMargin, 0)) && b->fill == fill && b->outline == outline;
        });
    };
    QVERIFY(hasBox(QRectF(0, kMargin + 19.050, 197.3, 18.785), Qt::white, true));
    QVERIFY(hasBox(QRectF(186.532, kMargin + 24.077, 10.583, 6.350), QColor(0xEE, 0xEE, 0xEE), false));
    QVERIFY(hasBox(QRectF(0, kLotTop, 197.3, 15.346), QColor(0xEF, 0xEF, 0xEF), true));
    QVERIFY(hasBox(QRectF(0, kLotTop + 15.081, 12.435, 6.350), Qt::white, true));
    // The width is written as right edge minus left edge, 197.380 - 185.738 = 11.642.
    QVERIFY(hasBox(QRectF(185.738, kLotTop + 15.081, 197.380 - 185.738, 6.350), Qt::white, true));
    const double chamberFooter = kDetailTop + 3 * 3.44;
    QVERIFY(hasBox(QRectF(0, chamberFooter, 197.380, 4.763), Qt::white, true));
    QVERIFY(hasBox(QRectF(97.102, chamberFooter, 106.362 - 97.102, 4.763), Qt::white, true));
    QVERIFY(hasBox(QRectF(0, chamberFooter + 4.763, 97.631, 4.763), Qt::white, true));

    // The column rules of the chamber's three rows, one line per column.
    QList<double> columnRules;
    bool footerRule = false;
    bool chamberRule = false;
    for (const LinePrim *l : all<LinePrim>(page)) {
        // Holds for each line on the page, not just for those identified below.
        QCOMPARE(l->widthPt, 0.75);
        // A column rule must run from the first detail's top to the third one's bottom, 10.320 mm,
        // as a single line. Rules drawn row by row would not match and would leave the list short.
        if (qAbs(l->from.y() - kDetailTop) < kEps && qAbs(l->to.y() - (kDetailTop + 3 * 3.44)) < kEps
            && l->from.x() == l->to.x())
            columnRules.append(l->from.x() - kMargin);
        // The flags are collected with |=, so one matching line anywhere on the page sets them.
        footerRule |= qAbs(l->from.y() - kFooterTop) < kEps && qAbs(l->from.x() - kMargin) < kEps
            && qAbs(l->to.x() - (kMargin + 197.3)) < kEps;
        chamberRule |= qAbs(l->from.y() - chamberFooter) < kEps && qAbs(l->to.x() - (kMargin + 197.380)) < kEps;
    }
    // The positions are compared by index, so the rules must also appear in the page's items from
    // left to right.
    const QList<double> expected {0.265, 12.436, 97.367, 106.363, 115.888, 142.876, 160.074, 186.003, 197.380};
    // Comes before the loop so that the index below stays inside both lists.
    QCOMPARE(columnRules.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY(qAbs(columnRules[i] - expected[i]) < kEps);
    QVERIFY(footerRule);
    QVERIFY(chamberRule);
}

void tst_LayoutItems::emissionDateHiddenLeavesTheRestInPlace()
{
    R11Fixture f;
    // The texts are taken as strings here because the second generate() below replaces the page
    // they came from.
    const QStringList shown = footerTexts(f.generate().front());
    QVERIFY(shown.filter(QStringLiteral("Emissão:")).size() == 1);
    QVERIFY(shown.filter(QStringLiteral("20/03/2024")).size() == 1);
    // Changed between two runs of the same fixture, so the setting has to be read at each
    // generation.
    f.emission = false;
    const QStringList hidden = footerTexts(f.generate().front());
    QStringList expected = shown;
    // Removes just the caption and the date; the rest keep their coordinates, so a footer that
    // closed the gap would fail the comparison.
    expected.removeIf([](const QString &s) {
        return s.startsWith(QStringLiteral("Emissão:")) || s.startsWith(QLatin1String("20/03/2024"));
    });
    QCOMPARE(hidden.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
    // Seven footer texts less two: the software name, the user's caption and name, and the page
    // caption and number.
    QCOMPARE(hidden.size(), 5);
}

void tst_LayoutItems::logo()
{
    // No logo: nothing in the image area, and everything else as with a logo.
    R11Fixture none;
    // Shared by the loaders of all four fixtures, so the expected values add up: 1 after the
    // first, 2 after the second, 3 after the failing one, and still 3 at the end.
    int calls = 0;
    none.layout.loadCompanyLogo = [&] {
        ++calls;
        return QImage();
    };
    // A copy, not a reference, so that it can be compared with the other fixture's page further
    // down.
    const Page withoutLogo = none.generate().front();
    QVERIFY(all<ImagePrim>(withoutLogo).empty());

    R11Fixture some;
    // Twice as wide as high, unlike the image area, so the scaling and centring can be told apart.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    some.layout.loadCompanyLogo = [&] {
        ++calls;
        return picture;
    };
    const Page withLogo = some.generate().front();
    const auto images = all<ImagePrim>(withLogo);
    QCOMPARE(int(images.size()), 1);
    // 48.948 x 16.404 at (0, 1.058): the height decides, the width is centred.
    QVERIFY(sameRect(images.front()->rect, QRectF(kMargin + (48.948 - 32.808) / 2, kMargin + 1.058, 32.808, 16.404)));
    // Exactly one item more: the picture adds itself and displaces nothing else.
    QCOMPARE(withLogo.items.size(), withoutLogo.items.size() + 1);
    QCOMPARE(all<TextPrim>(withLogo).size(), all<TextPrim>(withoutLogo).size());
    QCOMPARE(calls, 2);

    // Loaded once per window: regenerating keeps the picture without asking again.
    some.generate();
    QCOMPARE(calls, 2);
    // Reads the regenerated page from the report; withLogo is still the copy from the first run.
    QCOMPARE(all<ImagePrim>(some.layout.report.pages().front()).size(), size_t(1));
    // The tag is 1 once the loader has been asked, and stays 0 for the hidden image below.
    QCOMPARE(some.layout.logo().tag, 1);

    // A failing loader is swallowed, leaves the area empty, and is not retried.
    R11Fixture failing;
    // The return type is spelled out because the body only throws: it would otherwise be deduced
    // as void and not fit a loader that returns an image.
    failing.layout.loadCompanyLogo = [&]() -> QImage {
        ++calls;
        throw r11::DatabaseError(QStringLiteral("ORA-01403"));
    };
    // The loader's DatabaseError must not leave generate(), unlike an error from the legend
    // writer, which ends the generation.
    QVERIFY(all<ImagePrim>(failing.generate().front()).empty());
    failing.generate();
    QCOMPARE(calls, 3);

    // An invisible image is never loaded.
    R11Fixture hidden;
    // Set before the first generation, since that is when the loader would be called.
    hidden.layout.logo().visible = false;
    hidden.layout.loadCompanyLogo = [&] {
        ++calls;
        return picture;
    };
    hidden.generate();
    QCOMPARE(calls, 3);
    QCOMPARE(hidden.layout.logo().tag, 0);
}

void tst_LayoutItems::headerListsAndCutFields()
{
    R11Fixture f;
    // Without a filter the captions already show the texts for "all", before anything is
    // generated.
    QCOMPARE(f.layout.lotListLabel().caption, QStringLiteral("<Todos>"));
    QCOMPARE(f.layout.chamberListLabel().caption, QStringLiteral("<Todas>"));
    f.layout.lotListLabel().caption = QStringLiteral("1032, 1035");
    f.layout.chamberListLabel().caption = QStringLiteral("7");
    // A description longer than its column is cut at the column's edge.
    f.rows.first();
    // The first row is changed before generating, so the new values appear in the first detail, at
    // kDetailTop.
    f.rows.edit();
    f.rows.setValue(
        QStringLiteral("DESCRICAO"), QStringLiteral("CÂMARA FRIA 07 - RESFRIAMENTO E MATURAÇÃO DE CARCAÇAS BOVINAS"));
    // Printed with two decimals and a decimal comma: -6.234 becomes "-6,23", and the sign is kept.
    f.rows.setValue(QStringLiteral("VALOR_PH"), -6.234);
    f.rows.post();
    const Page &page = f.generate().front();
    QVERIFY(findText(page, QStringLiteral("1032, 1035"), kMargin + 28.840));
    QVERIFY(findText(page, QStringLiteral("7"), kMargin + 33.073));
    QVERIFY(findText(page, QStringLiteral("-6,23"), kDetailTop));
    // Looked up by its beginning and height, because findText needs the exact text and the point
    // of the cut isn't known here.
    const TextPrim *description = nullptr;
    for (const TextPrim *t : all<TextPrim>(page))
        if (t->text.startsWith(QStringLiteral("CÂMARA FRIA 07")) && qAbs(t->rect.top() - kDetailTop) < kEps)
            description = t;
    QVERIFY(description);
    QVERIFY(description->text.size() < 62);
    QVERIFY(qAbs(description->rect.left() - (kMargin + 14.023)) < kEps);
    // The text's rectangle spans 14.023 to 96.044, or 82.021 mm, and so ends before the column
    // rule at 97.367.
    QVERIFY(qAbs(description->rect.right() - (kMargin + 96.044)) < kEps);
}

QTEST_MAIN(tst_LayoutItems)
#include "tst_layoutitems.moc"

/*
 * Builds the printed layout of the report in millimetres and fills in what is known only while it
 * prints. The constructor connects the row dataset to the report and the legend dataset to a
 * sub-report, then builds the bands one after another; the column table drives both the titles in
 * the lot header and the fields of the detail rows. Three hooks run during printing: one loads the
 * logo, one shows or hides the emission date, and one lets the legend codes be written before the
 * summary. What they need from outside comes through callbacks that may be left empty.
 */
#include "r11layout.h"

#include "keyfilter.h"

namespace r11::reports {

using banding::Align;
using banding::Box;
using banding::Count;
using banding::DBText;
using banding::FontSpec;
using banding::Label;
using banding::Rule;
using banding::SubReport;
using banding::SystemVariable;

namespace {

constexpr double kFullWidth = 197.3; // printable width of A4 with 6.35 mm margins
// Lies 0.08 mm right of kFullWidth. The pH column's boxTo and the last entry of kColumnRules hold
// the same number, so the three have to change together.
constexpr double kTableRight = 197.380; // right edge of the columns
const QString kDateFormat = QStringLiteral("dd/mm/yyyy");
const QString kPhFormat = QStringLiteral("#,0.00;-#,0.00");
const QString kCountField = QStringLiteral("SEQUENCIA_ABATE");

FontSpec arial(double points, bool bold = false, bool italic = false)
{
    return FontSpec {QStringLiteral("Arial"), points, bold, italic};
}

// Takes the two edges where QRectF wants a left edge and a width: from 96.044 to 104.775 gives a
// width of 8.731.
QRectF span(double from, double to, double top, double height)
{
    return QRectF(from, top, to - from, height);
}

// A right-aligned text that sizes itself is known by its right edge only.
QRectF rightEdge(double edge, double top, double height)
{
    return QRectF(edge, top, 0, height);
}

// Switches self-sizing off, so the label keeps the width of its rectangle and is aligned within
// it.
Label &fixedLabel(banding::Band &band, const QRectF &r, const QString &text, const FontSpec &font, Align align)
{
    Label &label = band.add<Label>(r, text, font, align);
    label.autoSize = false;
    return label;
}

// The count boxes and the count itself, shared by the footers and the summary.
Count &addCount(banding::Band &band, double top, const banding::Group *reset)
{
    // The right edge, 104.775, is also that of the Seq. column, so totals line up under the
    // sequence numbers. A null reset group leaves the count running over the whole report, as the
    // summary needs.
    Count &count = band.add<Count>(span(96.044, 104.775, top, 3.440), kCountField, arial(8), Align::Right);
    count.resetGroup = reset;
    return count;
}

// One report column: its box and title in the lot header, and its field in the detail band. All
// positions are millimetres from the left edge of the band.
struct Column {
    const char *title;
    double boxFrom, boxTo;
    Align titleAlign;
    double titleFrom, titleTo; // an edge (titleTo 0) or the span of a fixed title
    const char *field;
    double fieldFrom, fieldTo;
    Align fieldAlign;
    const char *format;
};

// Each box starts about 0.265 mm before the previous one ends (12.171 against 12.435), so that
// neighbouring outlines meet without a gap. A column that moves also needs its entry in
// kColumnRules moved, and the Seq. box is repeated by hand in the footers and the summary.
const Column kColumns[] = {
    {"Câmara", 0, 12.435, Align::Right, 11.642, 0, "CAMARA", 2.117, 10.055, Align::Right, ""},
    {"Descrição Câmara", 12.171, 97.367, Align::Left, 14.023, 0, "DESCRICAO", 14.023, 96.044, Align::Left, ""},
    {"Seq.", 97.102, 106.362, Align::Right, 104.775, 0, "SEQUENCIA_ABATE", 98.690, 104.775, Align::Right, ""},
    {"Banda", 106.098, 115.888, Align::Right, 115.358, 0, "BANDA", 107.950, 114.300, Align::Center, ""},
    {"SISBOV", 115.623, 142.875, Align::Left, 123.825, 0, "RASTREABILIDADE", 116.681, 141.816, Align::Center, ""},
    {"Habilitação", 142.611, 160.074, Align::Center, 143.934, 159.015, "SIGLA", 143.934, 159.015, Align::Center, ""},
    {"Data Verificação", 159.809, 186.003, Align::Left, 161.396, 161.396 + 24.077, "DATA_ABERTURA_CAMARA", 161.396,
        175.419, Align::Left, "dd/mm/yyyy"},
    {"pH", 185.738, 197.380, Align::Center, 189.807, 193.575, "VALOR_PH", 188.119, 194.998, Align::Center,
        "#,0.00;-#,0.00"},
};

// Nine vertical lines for eight columns: the left edge of the table, then the right edge of each
// box, within 0.001 mm of its boxTo.
const double kColumnRules[] = {0.265, 12.436, 97.367, 106.363, 115.888, 142.876, 160.074, 186.003, 197.380};

} // namespace

// The pipelines keep plain pointers to both datasets, which therefore have to outlive this object.
// The hooks capture this, so the object must stay at its address while the report can print.
// buildLotGroup has to come before buildDetail, which fills the footers of the groups created
// there.
R11Layout::R11Layout(data::Dataset &rows, data::Dataset &legend) : rowsPipeline(&rows), legendPipeline(&legend)
{
    report.pipeline = &rowsPipeline;
    report.printJobName = QStringLiteral("Report");
    report.beforePrint = [this] { beforeReport(); };
    buildPageHeader();
    buildLotGroup();
    buildDetail();
    buildSummary();
    buildPageFooter();
}

void R11Layout::buildPageHeader()
{
    banding::Band &band = report.pageHeader;
    band.name = QStringLiteral("pageHeader");
    band.height = 38.100;
    band.beforePrint = [this] { beforePageHeader(); };

    image_ = &band.add<banding::Image>(QRectF(0, 1.058, 48.948, 16.404));
    image_->name = QStringLiteral("logo");
    // The frame ends at 37.835 mm, just inside the band's 38.100. Boxes are added ahead of the
    // texts they surround, because later elements are drawn over earlier ones and a filled box
    // would cover them.
    band.add<Box>(QRectF(0, 19.050, kFullWidth, 18.785));
    band.add<Box>(QRectF(186.532, 24.077, 10.583, 6.350), QColor(0xEE, 0xEE, 0xEE), false);

    band.add<Label>(QRectF(117.740, 11.642, 79.111, 5.821), QStringLiteral("Carcaças Desclassificadas - pH"),
        arial(14, true), Align::Right);
    fixedLabel(
        band, QRectF(10.319, 20.638, 24.871, 3.440), QStringLiteral("Linha Produção:"), arial(8, true), Align::Right);
    band.add<DBText>(QRectF(36.513, 20.638, 105.304, 3.440), QStringLiteral("LINHA_PRODUCAO"), arial(8));
    band.add<Label>(
        QRectF(13.494, 24.606, 21.696, 3.440), QStringLiteral("Data do Abate:"), arial(8, true), Align::Right);
    band.add<DBText>(
        QRectF(36.513, 24.606, 34.660, 3.440), QStringLiteral("P_DATA_ABATE"), arial(8), Align::Left, kDateFormat);
    // The rectangle has no width, so autoSize must be on; the text then ends at 184.680, left of
    // the grey box that starts at 186.532.
    band.add<DBText>(rightEdge(184.680, 25.665, 3.704), QStringLiteral("SIF"), arial(8, false, true), Align::Right)
        .autoSize
        = true;
    band.add<Label>(QRectF(188.384, 24.871, 7.144, 4.763), QStringLiteral("R11"), arial(11, true), Align::Right);
    band.add<Label>(QRectF(28.310, 28.575, 6.879, 3.440), QStringLiteral("Lote:"), arial(8, true), Align::Right);
    // Starts with the text buildLotFilter also gives when no lot is entered. The pointer is kept
    // so that the list can be replaced after the layout is built; the chamber list below works the
    // same way.
    lotList_ = &band.add<Label>(QRectF(36.513, 28.840, 0, 3.260), kAllLots, arial(8));
    lotList_->name = QStringLiteral("lotListLabel");
    band.add<Label>(QRectF(23.813, 32.808, 11.377, 3.440), QStringLiteral("Câmara:"), arial(8, true), Align::Right);
    chamberList_ = &band.add<Label>(QRectF(36.513, 33.073, 0, 3.260), kAllChambers, arial(8));
    chamberList_->name = QStringLiteral("chamberListLabel");
}

void R11Layout::buildLotGroup()
{
    lotGroup_ = &report.addGroup(QStringLiteral("LOTE"));
    lotGroup_->startNewPage = true;
    // The column titles stand in this header and not in the page header, so a lot that runs over
    // to another page depends on this switch to show them again.
    lotGroup_->reprintHeader = true;
    banding::Band &band = lotGroup_->header;
    band.height = 21.431;

    band.add<Box>(QRectF(0, 0, kFullWidth, 15.346), QColor(0xEF, 0xEF, 0xEF));
    // The boxes begin at 15.081, slightly above the grey area's end at 15.346, and their height of
    // 6.350 brings them to 21.431, exactly the band's height. Changing one of these numbers means
    // changing the others.
    for (const Column &c : kColumns)
        band.add<Box>(span(c.boxFrom, c.boxTo, 15.081, 6.350));

    const FontSpec caption = arial(8, true, true);
    const FontSpec value = arial(8, false, true);
    band.add<Label>(QRectF(28.310, 1.323, 6.879, 3.440), QStringLiteral("Lote:"), caption, Align::Right);
    band.add<DBText>(QRectF(36.513, 1.323, 10.054, 3.440), QStringLiteral("LOTE"), value);
    band.add<Label>(QRectF(16.933, 5.821, 18.256, 3.175), QStringLiteral("Pecuarista:"), caption, Align::Right);
    band.add<DBText>(QRectF(36.513, 5.556, 113.506, 3.440), QStringLiteral("PECUARISTA"), value);
    band.add<Label>(QRectF(5.027, 10.054, 30.163, 3.440), QStringLiteral("Propriedade Rural:"), caption, Align::Right);
    band.add<DBText>(QRectF(36.513, 10.054, 114.036, 3.440), QStringLiteral("PROPRIEDADE_RURAL"), value);

    for (const Column &c : kColumns) {
        const QString title = QString::fromUtf8(c.title);
        // "Habilitação" has a titleTo of 159.015 and is centred between its two edges. "Câmara"
        // has 0, so it becomes a label of no width whose right-aligned text ends at 11.642.
        if (c.titleTo > 0)
            fixedLabel(band, span(c.titleFrom, c.titleTo, 16.933, 3.440), title, arial(8, true), c.titleAlign);
        else
            band.add<Label>(QRectF(c.titleFrom, 16.933, 0, 3.440), title, arial(8, true), c.titleAlign);
    }

    // The chamber group prints nothing of its own: it only breaks and resets.
    chamberGroup_ = &report.addGroup(QStringLiteral("CAMARA"));
}

void R11Layout::buildDetail()
{
    banding::Band &band = report.detail;
    band.height = 3.440;
    // The rules are as tall as the band, so those of consecutive rows join into unbroken column
    // lines. A new band height has to be given to the rules as well.
    for (const double x : kColumnRules)
        band.add<Rule>(QPointF(x, 0), QPointF(x, 3.440));
    for (const Column &c : kColumns)
        band.add<DBText>(span(c.fieldFrom, c.fieldTo, 0, 3.440), QString::fromUtf8(c.field), arial(7), c.fieldAlign,
            QString::fromUtf8(c.format));

    banding::Band &chamberFooter = chamberGroup_->footer;
    chamberFooter.height = 4.763;
    chamberFooter.add<Box>(span(0, kTableRight, 0, 4.763));
    // Repeats the edges of the Seq. column's box, which frames the count directly below that
    // column.
    chamberFooter.add<Box>(span(97.102, 106.362, 0, 4.763));
    chamberFooter.add<Rule>(QPointF(0, 0), QPointF(kTableRight, 0));
    chamberFooter.add<Label>(
        QRectF(0.265, 0.529, 0, 3.969), QStringLiteral("Total de Carcaças por Câmara"), arial(9, true));
    // Counts restart with the group they are given: a lot with chambers of 3 and 2 rows prints 3
    // and 2 here, and 5 in the lot footer.
    addCount(chamberFooter, 0.794, chamberGroup_);

    banding::Band &lotFooter = lotGroup_->footer;
    lotFooter.height = 4.763;
    lotFooter.add<Box>(span(0, 97.631, 0, 4.763));
    lotFooter.add<Box>(span(97.102, 106.362, 0, 4.763));
    lotFooter.add<Label>(QRectF(0.529, 0.529, 0, 3.969), QStringLiteral("Total de Carcaças por Lote"), arial(9, true));
    addCount(lotFooter, 0.529, lotGroup_);
}

void R11Layout::buildSummary()
{
    banding::Band &band = report.summary;
    band.name = QStringLiteral("summary");
    band.height = 17.463;
    // The hook runs before the band prints, which lets the legend dataset be brought up to date
    // before the sub-report below reads it.
    band.beforePrint = [this] { beforeSummary(); };
    band.add<Box>(span(0, 97.631, 0, 4.763));
    band.add<Box>(span(97.102, 106.362, 0, 4.763));
    fixedLabel(band, QRectF(0.529, 0.529, 73.554, 3.969), QStringLiteral("Total de Carcaças Desclassificadas por PH"),
        arial(9, true), Align::Left);
    addCount(band, 0.529, nullptr);

    // Has its own pipeline, so reading the legend does not move the cursor of the report rows. It
    // starts at 10.319, leaving a gap below the total, whose boxes end at 4.763.
    SubReport &legend = band.add<SubReport>(QRectF(0, 10.319, kFullWidth, 5.027), &legendPipeline);
    legend.keepTogether = true;
    legend.title.height = 5.821;
    legend.title.traceName = QStringLiteral("LT");
    legend.title.add<Box>(span(0, 114.565, 0, 5.821), QColor(0xEE, 0xEE, 0xEE));
    legend.title.add<Label>(QRectF(1.852, 1.323, 0, 3.440), QStringLiteral("Legenda"), arial(8, true));
    legend.detail.height = 5.292;
    legend.detail.traceName = QStringLiteral("LD");
    // The code's box goes on top, so that its whole outline shows around the code.
    legend.detail.add<Box>(span(9.790, 114.565, 0, 5.292));
    legend.detail.add<Box>(span(0, 12.435, 0, 5.292));
    legend.detail.add<DBText>(span(1.323, 11.113, 0.794, 3.440), QStringLiteral("SIGLA"), arial(8), Align::Center);
    legend.detail.add<DBText>(span(15.346, 112.713, 0.794, 3.440), QStringLiteral("DESCRICAO"), arial(8));
}

void R11Layout::buildPageFooter()
{
    banding::Band &band = report.pageFooter;
    band.height = 4.233;
    band.add<Rule>(QPointF(0, 0), QPointF(kFullWidth, 0));
    band.add<Label>(QRectF(0, 0.529, 32.216, 3.852), QStringLiteral("VERANTIS Software"),
        FontSpec {QStringLiteral("Verdana"), 9, false, false});
    band.add<Label>(QRectF(58.738, 0.529, 13.081, 4.022), QStringLiteral("Usuário:"), arial(10));
    band.add<DBText>(QRectF(73.554, 0.529, 37.042, 3.969), QStringLiteral("USUARIO"), arial(10));
    // This label and the date beside it are kept as members because beforePageHeader switches them
    // on and off together.
    emissionLabel_ = &band.add<Label>(QRectF(125.677, 0.265, 14.552, 3.969), QStringLiteral("Emissão:"), arial(10));
    emissionDate_
        = &band.add<SystemVariable>(QRectF(142.082, 0.265, 16.933, 4.233), SystemVariable::PrintDate, arial(10));
    band.add<Label>(QRectF(178.859, 0.265, 8.202, 4.233), QStringLiteral("Pag.:"), arial(10));
    band.add<SystemVariable>(QRectF(188.384, 0.265, 8.202, 4.233), SystemVariable::PageNumber, arial(10), Align::Right);
}

void R11Layout::beforeReport()
{
    banding::Image &image = logo();
    // The tag stays 0 until a load has been attempted. A hidden logo returns before the tag is
    // set, so it can still be loaded by a later run in which it is visible.
    if (!image.visible || image.tag != 0)
        return;
    // Set before the call, so a loader that throws is not called again on the next run.
    image.tag = 1;
    // Tried once per window: a missing or failing logo only leaves the area empty.
    try {
        image.picture = loadCompanyLogo ? loadCompanyLogo() : QImage();
    } catch (const std::exception &) {
        image.picture = QImage();
    }
}

void R11Layout::beforePageHeader()
{
    // The callback is tested first because calling an empty std::function throws; without one the
    // date stays hidden. The switch is asked again each time the hook runs, and it is applied here
    // because the header comes before the footer that holds both elements.
    const bool show = printsEmissionDate && printsEmissionDate();
    emissionLabel().visible = show;
    emissionDate().visible = show;
}

void R11Layout::beforeSummary()
{
    // A callback that walks the report rows, as R11Data::writeLegendCodes does, leaves their
    // cursor past the last row. That fits here, where the detail rows are finished, but would cut
    // the report short if called from an earlier band.
    if (writeLegendCodes)
        writeLegendCodes();
}

} // namespace r11::reports

#pragma once
// A generated report page: drawing primitives positioned in millimetres from
// the top-left corner of the paper. Pages are produced once by the engine and
// drawn by one renderer on the preview, a printer or a PDF writer.
#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <variant>
#include <vector>

class QPainter;

namespace r11::banding {

enum class Align { Left, Right, Center };

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
};

struct TextPrim {
    QRectF rect; // mm; the text is clipped to it
    QString text;
    FontSpec font;
    Align align = Align::Left;
    QColor color = Qt::black;
};

struct BoxPrim {
    QRectF rect; // mm
    QColor fill; // invalid: no fill
    bool outline = true; // thin black outline
};

struct LinePrim {
    QPointF from, to; // mm
    double widthPt = 0.75;
};

struct ImagePrim {
    QRectF rect; // mm, already fitted (proportions kept)
    QImage image;
};

using Primitive = std::variant<BoxPrim, LinePrim, TextPrim, ImagePrim>;

struct Page {
    int number = 0; // 1-based over the whole report
    QSizeF size = QSizeF(210, 297); // mm
    std::vector<Primitive> items; // in drawing order
};

// The paper of a list of pages: its first page's, a page's default for none.
QSizeF paperOf(const std::vector<Page> &pages);
// Landscape for a paper wider than high, else portrait.
QPageLayout::Orientation orientationOf(const QSizeF &paperMm);

// Draws a page with its top-left corner at the painter's origin, at the given
// scale (device pixels per millimetre). Used by every output device.
void paintPage(QPainter &painter, const Page &page, double pixelsPerMm);

} // namespace r11::banding

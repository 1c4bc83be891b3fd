/*
 * Draws one page of primitives with a painter scaled to reference units. paintPage() visits the
 * items in order with a Renderer, which collects rules and simple glyphs and sends them out when
 * the kind of primitive, the line width, the font or the text colour changes. At most one of the
 * two batches is pending at a time, which preserves the drawing order. The Renderer keeps a
 * pointer to a cached font entry, so the font cache must not be released while a page is painted.
 */
#include "page.h"

#include "fontcache.h"
#include "glyphplacement.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>

namespace r11::banding {

namespace {

constexpr double kOutlinePt = 0.5;
constexpr double kRefPerPoint = kRefDpi / 72.0;

// Draws in reference units (1/1200 inch). Consecutive rules of one width go
// out in one call, and consecutive texts of one font and colour in one glyph
// run: on a PDF that is what keeps 100,000 rows fast.
class Renderer {
public:
    explicit Renderer(QPainter &painter) : p_(painter)
    {
        outlinePen_ = QPen(Qt::black, kOutlinePt * kRefPerPoint, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p_.setBrush(Qt::NoBrush);
    }

    void operator()(const BoxPrim &box)
    {
        flushAll();
        const bool fill = box.fill.isValid();
        if (!fill && !box.outline)
            return;
        // The brush is set only on a change; brushSet_ starts false to match the NoBrush set in
        // the constructor.
        if (fill != brushSet_ || (fill && box.fill != brushColor_)) {
            p_.setBrush(fill ? QBrush(box.fill) : QBrush(Qt::NoBrush));
            brushSet_ = fill;
            brushColor_ = box.fill;
        }
        setPen(box.outline ? outlinePen_ : QPen(Qt::NoPen));
        p_.drawRect(refRect(box.rect));
    }

    void operator()(const LinePrim &line)
    {
        flushGlyphs();
        // The pending rules must go out before lineWidth_ changes, because flushLines() draws them
        // with it.
        if (!lines_.empty() && line.widthPt != lineWidth_)
            flushLines();
        lineWidth_ = line.widthPt;
        lines_.emplace_back(refPoint(line.from), refPoint(line.to));
    }

    void operator()(const ImagePrim &image)
    {
        flushAll();
        if (!image.image.isNull())
            p_.drawImage(refRect(image.rect), image.image);
    }

    void operator()(const TextPrim &text)
    {
        flushLines();
        if (!font_ || font_->spec() != text.font) {
            // Flushes while font_ still names the font of the collected glyphs; the colour below
            // follows the same order.
            flushGlyphs();
            font_ = &fontEntry(text.font);
        }
        if (text.color != textColor_)
            flushGlyphs();
        textColor_ = text.color;
        // On failure the collected glyphs of earlier texts are intact, and drawShaped() sends them
        // out first.
        if (!placeGlyphs(*font_, text, indexes_, positions_))
            drawShaped(text);
    }

    void flushAll()
    {
        flushLines();
        flushGlyphs();
    }

private:
    void setPen(const QPen &pen)
    {
        // penSet_ forces the first call through: pen_ does not yet reflect what the painter holds.
        if (!penSet_ || pen != pen_) {
            p_.setPen(pen);
            pen_ = pen;
            penSet_ = true;
        }
    }

    void flushLines()
    {
        if (lines_.empty())
            return;
        // 0.75 pt becomes 12.5 units, and flat caps end a rule exactly at its end points.
        setPen(QPen(Qt::black, lineWidth_ * kRefPerPoint, Qt::SolidLine, Qt::FlatCap));
        p_.drawLines(lines_.data(), int(lines_.size()));
        lines_.clear();
    }

    void flushGlyphs()
    {
        if (indexes_.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(font_->rawFont());
        run.setGlyphIndexes(indexes_);
        run.setPositions(positions_);
        setPen(QPen(textColor_));
        // The positions are already absolute on the page, hence the zero origin.
        p_.drawGlyphRun(QPointF(0, 0), run);
        indexes_.clear();
        positions_.clear();
    }

    void drawShaped(const TextPrim &text)
    {
        flushGlyphs();
        FontEntry &fe = *font_;
        QFont font = fe.font();
        // Point sizes follow the device's resolution; ours are reference units.
        font.setPointSizeF(text.font.pointSize * kRefDpi / p_.device()->logicalDpiY());
        // The pen is set past setPen() here; restore() puts the old one back, so pen_ stays true,
        // and it removes the clip as well.
        p_.save();
        p_.setClipRect(shapedClip(text));
        p_.setFont(font);
        p_.setPen(text.color);
        p_.drawText(shapedOrigin(fe, text), text.text);
        p_.restore();
    }

    QPainter &p_;
    QPen outlinePen_;
    QPen pen_;
    bool penSet_ = false;
    bool brushSet_ = false;
    QColor brushColor_;
    std::vector<QLineF> lines_;
    double lineWidth_ = 0;
    FontEntry *font_ = nullptr;
    QColor textColor_ = Qt::black;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
};

} // namespace

QSizeF paperOf(const std::vector<Page> &pages)
{
    return pages.empty() ? Page().size : pages.front().size;
}

QPageLayout::Orientation orientationOf(const QSizeF &paperMm)
{
    return paperMm.width() > paperMm.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

void paintPage(QPainter &painter, const Page &page, double pixelsPerMm)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // At 1200 dpi the scale is 1; at 96 dpi it is 0.08.
    const double scale = pixelsPerMm / kRefPerMm;
    painter.scale(scale, scale);
    Renderer renderer(painter);
    for (const Primitive &item : page.items)
        std::visit(renderer, item);
    // Sends out the last batch, which no further item would trigger, while the scale is still in
    // force.
    renderer.flushAll();
    painter.restore();
}

} // namespace r11::banding

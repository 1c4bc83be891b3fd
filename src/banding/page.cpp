#include "page.h"

#include "fontcache.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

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
        if (fill != brushSet_ || (fill && box.fill != brushColor_)) {
            p_.setBrush(fill ? QBrush(box.fill) : QBrush(Qt::NoBrush));
            brushSet_ = fill;
            brushColor_ = box.fill;
        }
        setPen(box.outline ? outlinePen_ : QPen(Qt::NoPen));
        p_.drawRect(ref(box.rect));
    }

    void operator()(const LinePrim &line)
    {
        flushGlyphs();
        if (!lines_.empty() && line.widthPt != lineWidth_)
            flushLines();
        lineWidth_ = line.widthPt;
        lines_.emplace_back(round(line.from * kRefPerMm), round(line.to * kRefPerMm));
    }

    void operator()(const ImagePrim &image)
    {
        flushAll();
        if (!image.image.isNull())
            p_.drawImage(ref(image.rect), image.image);
    }

    void operator()(const TextPrim &text)
    {
        flushLines();
        if (!font_ || font_->spec() != text.font) {
            flushGlyphs();
            font_ = &fontEntry(text.font);
        }
        if (text.color != textColor_)
            flushGlyphs();
        textColor_ = text.color;
        FontEntry &fe = *font_;
        const qsizetype start = indexes_.size();
        double width = 0;
        FontEntry::Glyph g;
        for (const QChar c : text.text) {
            if (!fe.glyph(c.unicode(), g)) {
                indexes_.resize(start);
                positions_.resize(start);
                drawShaped(text);
                return;
            }
            indexes_.append(g.index);
            positions_.append(QPointF(width, g.advance)); // advance kept in y until placed
            width += g.advance;
        }
        const QRectF r = ref(text.rect);
        double x = r.left();
        if (text.align == Align::Right)
            x = r.right() - width;
        else if (text.align == Align::Center)
            x = r.center().x() - width / 2;
        const double baseline = r.top() + fe.ascentRef();
        const double tolerance = 0.05 * kRefPerMm;
        qsizetype kept = start;
        for (qsizetype i = start; i < indexes_.size(); ++i) {
            const double gx = x + positions_[i].x();
            const double advance = positions_[i].y();
            if (gx < r.left() - tolerance || gx + advance > r.right() + tolerance)
                continue; // the text is clipped to its rectangle
            if (indexes_[i] == fe.spaceGlyph())
                continue; // blanks draw nothing; leaving them out keeps the PDF small
            indexes_[kept] = indexes_[i];
            // Whole reference units (1/1200 inch) keep the PDF's glyph positions short.
            positions_[kept] = QPointF(std::round(gx), std::round(baseline));
            ++kept;
        }
        indexes_.resize(kept);
        positions_.resize(kept);
    }

    void flushAll()
    {
        flushLines();
        flushGlyphs();
    }

private:
    // Graphics land on whole reference units (1/1200 inch): short numbers in a PDF.
    static QPointF round(const QPointF &p) { return QPointF(std::round(p.x()), std::round(p.y())); }
    static QRectF ref(const QRectF &mm)
    {
        const QPointF topLeft = round(mm.topLeft() * kRefPerMm);
        const QPointF bottomRight = round(mm.bottomRight() * kRefPerMm);
        return QRectF(topLeft, bottomRight);
    }

    void setPen(const QPen &pen)
    {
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
        p_.drawGlyphRun(QPointF(0, 0), run);
        indexes_.clear();
        positions_.clear();
    }

    void drawShaped(const TextPrim &text)
    {
        flushGlyphs();
        FontEntry &fe = *font_;
        const QRectF r = ref(text.rect);
        const double width = fe.widthMm(text.text) * kRefPerMm;
        double x = r.left();
        if (text.align == Align::Right)
            x = r.right() - width;
        else if (text.align == Align::Center)
            x = r.center().x() - width / 2;
        QFont font = fe.font();
        // Point sizes follow the device's resolution; ours are reference units.
        font.setPointSizeF(text.font.pointSize * kRefDpi / p_.device()->logicalDpiY());
        p_.save();
        p_.setClipRect(r.adjusted(-1, -r.height(), 1, r.height()));
        p_.setFont(font);
        p_.setPen(text.color);
        p_.drawText(QPointF(x, r.top() + fe.ascentRef()), text.text);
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

void paintPage(QPainter &painter, const Page &page, double pixelsPerMm)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = pixelsPerMm / kRefPerMm;
    painter.scale(scale, scale);
    Renderer renderer(painter);
    for (const Primitive &item : page.items)
        std::visit(renderer, item);
    renderer.flushAll();
    painter.restore();
}

} // namespace r11::banding

/*
 * Turns a text primitive in millimetres into glyph indexes and baseline positions in reference
 * units. When placeGlyphs() returns false, the caller draws shaped text with shapedOrigin() and
 * shapedClip() instead. Both ways align in the same rounded rectangle and put the baseline at its
 * top plus the font's ascent.
 */
#include "glyphplacement.h"

#include <cmath>

namespace r11::banding {

namespace {

double alignedX(const QRectF &r, Align align, double width)
{
    if (align == Align::Right)
        return r.right() - width;
    if (align == Align::Center)
        return r.center().x() - width / 2;
    return r.left();
}

} // namespace

QPointF refPoint(const QPointF &mm)
{
    const QPointF p = mm * kRefPerMm;
    return QPointF(std::round(p.x()), std::round(p.y()));
}

QRectF refRect(const QRectF &mm)
{
    // The corners are rounded, not the size, so rectangles sharing an edge in millimetres still
    // share it in whole units.
    return QRectF(refPoint(mm.topLeft()), refPoint(mm.bottomRight()));
}

bool placeGlyphs(FontEntry &fe, const TextPrim &text, QList<quint32> &indexes, QList<QPointF> &positions)
{
    // The lists may already hold glyphs of earlier texts, which stay untouched even on failure.
    const qsizetype start = indexes.size();
    double width = 0;
    FontEntry::Glyph g;
    for (const QChar c : text.text) {
        if (!fe.glyph(c.unicode(), g)) {
            indexes.resize(start);
            positions.resize(start);
            return false;
        }
        indexes.append(g.index);
        positions.append(QPointF(width, g.advance)); // advance kept in y until placed
        width += g.advance;
    }
    const QRectF r = refRect(text.rect);
    const double x = alignedX(r, text.align, width);
    const double baseline = r.top() + fe.ascentRef();
    // About 2.4 units, more than rounding the two edges can take off, so a text as wide as its
    // rectangle keeps its last glyph.
    const double tolerance = 0.05 * kRefPerMm;
    qsizetype kept = start;
    for (qsizetype i = start; i < indexes.size(); ++i) {
        const double gx = x + positions[i].x();
        const double advance = positions[i].y();
        if (gx < r.left() - tolerance || gx + advance > r.right() + tolerance)
            continue; // the text is clipped to its rectangle
        if (indexes[i] == fe.spaceGlyph())
            continue; // blanks draw nothing; leaving them out keeps the PDF small
        // kept never passes i, so compacting in place overwrites no entry still to be read.
        indexes[kept] = indexes[i];
        positions[kept] = QPointF(std::round(gx), std::round(baseline));
        ++kept;
    }
    indexes.resize(kept);
    positions.resize(kept);
    return true;
}

QPointF shapedOrigin(FontEntry &fe, const TextPrim &text)
{
    const QRectF r = refRect(text.rect);
    const double width = fe.widthMm(text.text) * kRefPerMm;
    return QPointF(alignedX(r, text.align, width), r.top() + fe.ascentRef());
}

QRectF shapedClip(const TextPrim &text)
{
    const QRectF r = refRect(text.rect);
    // One extra height above and below, so a rectangle 200 units high gets a clip 600 high and
    // tall or deep strokes are not cut.
    return r.adjusted(-1, -r.height(), 1, r.height());
}

} // namespace r11::banding

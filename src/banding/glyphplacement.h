#pragma once
// Where the glyphs of a text land on the page, in reference units (1/1200
// inch), shared by every output so that the painted page and the written PDF
// put each glyph at the same place.
#include "fontcache.h"
#include "page.h"

#include <QList>
#include <QPointF>
#include <QRectF>

namespace r11::banding {

// Graphics land on whole reference units: short numbers in a PDF.
QPointF refPoint(const QPointF &mm);
QRectF refRect(const QRectF &mm);

// Appends the glyphs of a text of simple script as drawn: aligned in its
// rectangle, clipped to it, blanks left out, positions rounded to whole units
// on the baseline. False, with nothing appended, when the text needs shaping.
bool placeGlyphs(FontEntry &font, const TextPrim &text, QList<quint32> &indexes, QList<QPointF> &positions);

// The baseline origin of a text that takes the shaped path, and the clip
// rectangle it is drawn in (reference units).
QPointF shapedOrigin(FontEntry &font, const TextPrim &text);
QRectF shapedClip(const TextPrim &text);

} // namespace r11::banding

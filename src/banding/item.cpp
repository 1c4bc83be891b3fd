/*
 * Turns the items of a band into drawing primitives. Each place() shifts the item's rectangle or
 * line by the context's origin and appends to one of two lists, texts or graphics. Text items
 * share TextItem::place(), which asks the virtual text() for the string and then fits the
 * rectangle to it or cuts it. DBText reads its value through the slot given by bind(), so binding
 * must come before placing.
 */
#include "item.h"

#include "base/texts.h"
#include "fontcache.h"

namespace r11::banding {

void TextItem::place(PlaceContext &ctx)
{
    const QString t = text(ctx);
    if (t.isEmpty())
        return;
    FontEntry &fe = fontEntry(font);
    // A copy: the item's own rectangle stays as set, and the next print sizes itself from it
    // again.
    QRectF r = rect.translated(ctx.origin);
    QString shown;
    if (autoSize) {
        const double w = fe.widthMm(t);
        shown = t;
        // For a rectangle from 10 to 30 mm and a text 12 mm wide, left gives 10 to 22, right 18 to
        // 30 and centre 14 to 26.
        switch (align) {
        case Align::Left: r.setWidth(w); break;
        case Align::Right: r.setLeft(r.right() - w); break;
        case Align::Center: {
            // Read before setLeft(), which moves the centre.
            const double centre = r.center().x();
            r.setLeft(centre - w / 2);
            r.setWidth(w);
            break;
        }
        }
    } else {
        shown = fe.cut(t, r.width());
        if (shown.isEmpty())
            return;
    }
    ctx.texts->emplace_back(TextPrim {r, shown, font, align, color});
}

Label::Label(const QRectF &r, const QString &c, const FontSpec &f, Align a) : TextItem(r, f, a), caption(c)
{
    autoSize = true;
}

DBText::DBText(const QRectF &r, const QString &fieldName, const FontSpec &f, Align a, const QString &displayFormat)
    : TextItem(r, f, a), field(fieldName), format(displayFormat)
{
}

QString DBText::text(const PlaceContext &ctx) const
{
    // The index is unchecked, and slot_ is -1 until bind() has run.
    const QVariant &v = (*ctx.row)[size_t(slot_)];
    return format.isEmpty() ? displayText(v) : format.format(v);
}

Count::Count(const QRectF &r, const QString &fieldName, const FontSpec &f, Align a)
    : TextItem(r, f, a), field(fieldName)
{
    autoSize = true; // a number is never cut: one too wide grows away from its aligned edge
}

SystemVariable::SystemVariable(const QRectF &r, Kind k, const FontSpec &f, Align a) : TextItem(r, f, a), kind(k)
{
    autoSize = true;
}

QString SystemVariable::text(const PlaceContext &ctx) const
{
    switch (kind) {
    case PageNumber: return QString::number(ctx.pageNumber);
    case PrintDate: return displayText(ctx.printDate);
    }
    return {};
}

void Image::place(PlaceContext &ctx)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;
    const QRectF area = rect.translated(ctx.origin);
    // The smaller ratio makes both sides fit: 400 x 200 pixels in 40 x 40 mm scale by 0.1 to 40 x
    // 20 mm, leaving 10 mm above and below. The test above keeps the divisors from being zero.
    const double scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    QSizeF fitted(picture.width() * scale, picture.height() * scale);
    QRectF target(QPointF(), fitted);
    target.moveCenter(area.center());
    ctx.graphics->emplace_back(ImagePrim {target, picture});
}

void Box::place(PlaceContext &ctx)
{
    ctx.graphics->emplace_back(BoxPrim {rect.translated(ctx.origin), fill, outline});
}

Rule::Rule(const QPointF &from, const QPointF &to, double w)
    : Item(QRectF(from, to).normalized()), line(from, to), widthPt(w)
{
}

void Rule::place(PlaceContext &ctx)
{
    ctx.graphics->emplace_back(LinePrim {line.p1() + ctx.origin, line.p2() + ctx.origin, widthPt});
}

} // namespace r11::banding

#pragma once
// The things a band prints: labels, data fields, counts, system variables,
// images, boxes and rules. Positions are millimetres from the band's top-left
// corner. Events may change any public member between two prints.
#include "displayformat.h"
#include "page.h"

#include <QDate>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <vector>

namespace r11::banding {

class Group;

// What an item sees while it is placed on a page.
struct PlaceContext {
    QPointF origin; // mm on the paper: the band's top-left corner
    const std::vector<QVariant> *row = nullptr; // bound field values of the band's record
    int pageNumber = 0;
    QDate printDate;
    std::vector<Primitive> *graphics = nullptr; // boxes, rules, images: drawn first
    std::vector<Primitive> *texts = nullptr; // drawn over the graphics
};

// Gives each field name a slot in the rows handed to items.
class FieldBinder {
public:
    virtual ~FieldBinder() = default;
    virtual int slot(const QString &field) = 0;
};

class Item {
public:
    virtual ~Item() = default;
    Item(const Item &) = delete;
    Item &operator=(const Item &) = delete;

    QString name;
    QRectF rect; // mm within the band
    bool visible = true;
    int tag = 0;

    // Called by the engine: once per generation, then at every print.
    virtual void bind(FieldBinder &) {}
    virtual void place(PlaceContext &ctx) = 0;

protected:
    explicit Item(const QRectF &r) : rect(r) {}
};

// A single line of text, cut at the item's width unless it sizes itself to
// its text; a right-aligned item that sizes itself keeps its right edge, a
// centred one its centre.
class TextItem : public Item {
public:
    FontSpec font;
    Align align = Align::Left;
    bool autoSize = false;
    QColor color = Qt::black;

    void place(PlaceContext &ctx) override;

protected:
    TextItem(const QRectF &r, const FontSpec &f, Align a) : Item(r), font(f), align(a) {}
    virtual QString text(const PlaceContext &ctx) const = 0;
};

class Label : public TextItem {
public:
    // Sizes itself to its caption unless autoSize is turned off (fixed width).
    Label(const QRectF &r, const QString &caption, const FontSpec &f, Align a = Align::Left);
    QString caption;

protected:
    QString text(const PlaceContext &) const override { return caption; }
};

class DBText : public TextItem {
public:
    DBText(const QRectF &r, const QString &field, const FontSpec &f, Align a = Align::Left,
        const QString &displayFormat = {});
    QString field;
    DisplayFormat format;

    void bind(FieldBinder &binder) override { slot_ = binder.slot(field); }

protected:
    QString text(const PlaceContext &ctx) const override;

private:
    int slot_ = -1;
};

// The number of non-null values of a field since the last reset, which
// happens when resetGroup breaks (never when it is null). Sizes itself to
// its text like a label.
class Count : public TextItem {
public:
    Count(const QRectF &r, const QString &field, const FontSpec &f, Align a = Align::Right);
    QString field;
    const Group *resetGroup = nullptr;
    qint64 value = 0;

    void bind(FieldBinder &binder) override { slot_ = binder.slot(field); }
    void accumulate(const std::vector<QVariant> &row)
    {
        if (!row[size_t(slot_)].isNull())
            ++value;
    }

protected:
    QString text(const PlaceContext &) const override { return QString::number(value); }

private:
    int slot_ = -1;
};

// The page number or the date of the generation; sizes itself to its text
// unless autoSize is turned off.
class SystemVariable : public TextItem {
public:
    enum Kind { PageNumber, PrintDate };
    SystemVariable(const QRectF &r, Kind k, const FontSpec &f, Align a = Align::Left);
    Kind kind;

protected:
    QString text(const PlaceContext &ctx) const override;
};

// A picture scaled to fit the item's rectangle, keeping its proportions,
// centred both ways. An empty picture prints nothing.
class Image : public Item {
public:
    explicit Image(const QRectF &r) : Item(r) {}
    QImage picture;

    void place(PlaceContext &ctx) override;
};

// A rectangle, white-filled with a thin black outline unless told otherwise.
class Box : public Item {
public:
    explicit Box(const QRectF &r, const QColor &fill = Qt::white, bool outline = true)
        : Item(r), fill(fill), outline(outline)
    {
    }
    QColor fill; // invalid: no fill
    bool outline;

    void place(PlaceContext &ctx) override;
};

class Rule : public Item {
public:
    Rule(const QPointF &from, const QPointF &to, double widthPt = 0.75);
    QLineF line;
    double widthPt;

    void place(PlaceContext &ctx) override;
};

} // namespace r11::banding

/*
 * Builds banding pages in memory, so the archive tests can run without a report run or an input
 * file. samplePages draws the logo once and hands the same QImage to each page; QImage shares its
 * data implicitly, so the pages hold one picture with one cache key. rowsPage gives a single long
 * page of repetitive rows instead. Both make their texts through the small text helper. The order
 * and number of the items matter, because tests reach them by index and count them.
 */
#pragma once
// Pages that use every kind of page item, the way the engine makes them: a
// logo shared by every page, texts in several fonts, alignments and colours,
// filled and unfilled boxes, rules of two widths and an empty picture.
#include "banding/page.h"

#include <QImage>
#include <QPainter>
#include <vector>

namespace archivetest {

inline QImage sampleLogo()
{
    QImage logo(96, 32, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is cleared before anything is drawn on it.
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.fillRect(4, 4, 40, 24, QColor(0x1f, 0x5a, 0x9e));
    // Alpha 0x80 makes this box half transparent, so losing the alpha channel on the way would
    // change its pixels.
    p.fillRect(52, 8, 40, 16, QColor(0xc0, 0x30, 0x30, 0x80));
    return logo;
}

inline r11::banding::TextPrim text(const QRectF &rect, const QString &content, const r11::banding::FontSpec &font,
    r11::banding::Align align = r11::banding::Align::Left, const QColor &color = Qt::black)
{
    r11::banding::TextPrim t;
    t.rect = rect;
    t.text = content;
    t.font = font;
    t.align = align;
    t.color = color;
    return t;
}

inline std::vector<r11::banding::Page> samplePages(int count = 3)
{
    using namespace r11::banding;
    const QImage logo = sampleLogo();
    std::vector<Page> pages;
    for (int n = 1; n <= count; ++n) {
        Page page;
        page.number = n;
        // Twelve items follow, six of them texts. Index 0 is the logo and index 6 the first text;
        // tests rely on both numbers and on the count.
        page.items.reserve(12);
        page.items.emplace_back(ImagePrim {QRectF(6.35, 7.408, 48.948, 16.316), logo});
        page.items.emplace_back(BoxPrim {QRectF(6.35, 25.4, 197.3, 18.785), QColor(), true});
        page.items.emplace_back(BoxPrim {QRectF(192.882, 30.427, 10.583, 6.35), QColor(0xEE, 0xEE, 0xEE), false});
        page.items.emplace_back(LinePrim {QPointF(6.615, 50), QPointF(6.615, 53.44), 0.75});
        page.items.emplace_back(LinePrim {QPointF(6.35, 286.417), QPointF(203.65, 286.417), 0.5});
        page.items.emplace_back(ImagePrim {QRectF(150, 60, 10, 10), QImage()});
        page.items.emplace_back(
            text(QRectF(124.09, 17.992, 79.111, 5.821), QStringLiteral("Carcaças Desclassificadas - pH"),
                FontSpec {QStringLiteral("Arial"), 14, true, false}, Align::Right));
        // A rectangle of no width, and characters outside ASCII. The emoji takes two UTF-16 units,
        // so the text is 21 units long.
        page.items.emplace_back(text(QRectF(42.863, 34.923, 0, 3.44), QStringLiteral("Lote: 1032 — 😀 ç ã é"),
            FontSpec {QStringLiteral("Arial"), 8, false, true}, Align::Left, QColor(0x20, 0x40, 0x80)));
        page.items.emplace_back(text(QRectF(150.283, 50, 3.768, 3.44), QStringLiteral("6,23"),
            FontSpec {QStringLiteral("Arial"), 7, false, false}, Align::Center));
        page.items.emplace_back(text(QRectF(6.35, 286.946, 32.216, 3.852), QStringLiteral("VERANTIS Software"),
            FontSpec {QStringLiteral("Verdana"), 9, false, false}, Align::Left));
        page.items.emplace_back(text(QRectF(194.734, 286.682, 8.202, 4.233), QString::number(n),
            FontSpec {QStringLiteral("Arial"), 10, false, false}, Align::Right));
        // An empty text still carries a font, here the default one, which no other item uses.
        page.items.emplace_back(text(QRectF(10, 100, 50, 4), QString(), FontSpec {}, Align::Left));
        pages.push_back(std::move(page));
    }
    return pages;
}

// A page of detail rows as the engine lays them out: the same columns on
// every row, one row 3.44 mm below the other.
inline r11::banding::Page rowsPage(int rows)
{
    using namespace r11::banding;
    Page page;
    page.number = 1;
    const FontSpec font {QStringLiteral("Arial"), 7, false, false};
    for (int r = 0; r < rows; ++r) {
        // Row 2 starts at 72.9 + 6.88 = 79.78; multiplying instead of adding up keeps rounding
        // errors from growing with the rows.
        const double top = 72.9 + r * 3.44;
        for (const double x : {6.615, 18.786, 103.717, 112.713, 122.238, 149.226})
            page.items.emplace_back(LinePrim {QPointF(x, top), QPointF(x, top + 3.44), 0.75});
        page.items.emplace_back(text(QRectF(8.467, top, 7.938, 3.44), QStringLiteral(" 007"), font, Align::Right));
        page.items.emplace_back(text(QRectF(20.373, top, 82.021, 3.44), QStringLiteral("CÂMARA FRIA 7"), font));
        page.items.emplace_back(text(QRectF(105.04, top, 6.085, 3.44), QString::number(100 + r), font, Align::Right));
        // Padded with zeros to 12 digits: row 0 gives 105000000000100.
        page.items.emplace_back(text(QRectF(123.031, top, 25.135, 3.44),
            QStringLiteral("105%1").arg(100 + r, 12, 10, QLatin1Char('0')), font, Align::Center));
    }
    return page;
}

} // namespace archivetest

#pragma once
// Fonts by spec at the engine's reference resolution, shared by the layout
// (which measures) and the renderer (which draws), so that a text measured in
// millimetres ends exactly where it is drawn. Texts of simple scripts are drawn
// glyph by glyph from a per-character table (no kerning, no ligatures), which is
// also what makes writing 100,000 rows to a PDF fast; anything else falls back
// to shaped text with the same font.
#include "page.h"

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QStringView>
#include <array>
#include <memory>

class QPaintDevice;

namespace r11::banding {

// Reference resolution: 1200 dpi, the resolution of the PDF output.
inline constexpr double kRefDpi = 1200.0;
inline constexpr double kRefPerMm = kRefDpi / 25.4;
inline constexpr double kMmPerPoint = 25.4 / 72.0;

class FontEntry {
public:
    explicit FontEntry(const FontSpec &spec);

    struct Glyph {
        quint32 index = 0;
        float advance = 0; // reference units
    };

    const FontSpec &spec() const { return spec_; }
    const QFont &font() const { return font_; } // point size as specified, no kerning, no hinting
    const QRawFont &rawFont() const { return raw_; }
    double ascentMm() const { return ascent_ / kRefPerMm; }
    double ascentRef() const { return ascent_; }

    // False when the character cannot be drawn on its own glyph (missing in the
    // font, a combining mark, a surrogate): the text then takes the shaped path.
    bool glyph(char16_t c, Glyph &out);
    quint32 spaceGlyph() const { return spaceGlyph_; }

    double widthMm(QStringView text);
    // The longest start of text that fits in widthMm, whole characters.
    QString cut(const QString &text, double widthMm);

private:
    double shapedWidthRef(QStringView text) const;

    FontSpec spec_;
    QFont font_;
    QRawFont raw_;
    double ascent_ = 0;
    quint32 spaceGlyph_ = quint32(-1);
    std::array<Glyph, 0x300> table_ {};
    std::array<qint8, 0x300> state_ {}; // 0 unknown, 1 simple, -1 needs shaping
    QHash<char16_t, Glyph> others_;
    QHash<char16_t, bool> otherSimple_;
};

// A paint device at the reference resolution, to lay out shaped texts on.
QPaintDevice *referenceDevice();

// The entry of a spec, created on first use and kept until the application
// object goes away or releaseFontCache() is called.
FontEntry &fontEntry(const FontSpec &spec);

// Drops every entry now. Code that leaves before the application object does
// (a plug-in being unloaded) calls this first, so that the application object
// keeps no routine of its to call when it goes.
void releaseFontCache();

bool operator==(const FontSpec &a, const FontSpec &b);
inline bool operator!=(const FontSpec &a, const FontSpec &b)
{
    return !(a == b);
}

} // namespace r11::banding

/*
 * Keeps one entry per font spec in a registry and answers, per character, which glyph draws it and
 * how far it advances. fontEntry() finds or creates an entry; widthMm() and cut() then add up
 * advances from glyph(), which fills its tables on first request, and turn to Qt's text shaping
 * when a character has no simple glyph. Advances, ascent and shaped widths share the 1200 dpi
 * unit, so both ways of measuring can be compared. References to entries hold until releaseFonts()
 * clears the registry.
 */
#include "fontcache.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <vector>

namespace r11::banding {

namespace {

// A paint device at the reference resolution, for the rare shaped texts.
QImage &referenceImage()
{
    // 1200 / 0.0254 rounds to 47244 dots per metre, which Qt reports as 1200 dpi again, so metrics
    // taken on this device come out in reference units.
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(kRefDpi / 0.0254);
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        return img;
    }();
    return device;
}

// Entries are held by pointer, so growing the vector does not move a FontEntry that a caller or
// last refers to.
struct Registry {
    std::vector<std::unique_ptr<FontEntry>> entries;
    FontEntry *last = nullptr;
    bool cleanupRegistered = false;
};

// At namespace scope, not inside a function: made when the library loads, it
// is destroyed after everything made later, the plug-in's unload included,
// which may still release the fonts through the application object.
Registry gRegistry;

Registry &registry()
{
    return gRegistry;
}

void releaseFonts()
{
    Registry &r = registry();
    // last points into entries and must be reset with them, or the next fontEntry() would read a
    // destroyed entry.
    r.last = nullptr;
    r.entries.clear();
    r.cleanupRegistered = false;
}

} // namespace

void releaseFontCache()
{
    // The application object must not call back into code that may be gone by then.
    if (registry().cleanupRegistered)
        qRemovePostRoutine(releaseFonts);
    // Comes after the test above because it resets cleanupRegistered.
    releaseFonts();
}

QPaintDevice *referenceDevice()
{
    return &referenceImage();
}

bool operator==(const FontSpec &a, const FontSpec &b)
{
    return a.pointSize == b.pointSize && a.bold == b.bold && a.italic == b.italic && a.family == b.family;
}

FontEntry::FontEntry(const FontSpec &spec) : spec_(spec), font_(spec.family)
{
    font_.setPointSizeF(spec.pointSize);
    font_.setBold(spec.bold);
    font_.setItalic(spec.italic);
    font_.setKerning(false);
    font_.setHintingPreference(QFont::PreferNoHinting);
    raw_ = QRawFont::fromFont(font_);
    // Makes the raw font's pixels reference units: 8 pt gives 8 * 1200 / 72 = 133.33. It must
    // precede the first glyph() call, which stores advances at this size.
    raw_.setPixelSize(spec.pointSize * kRefDpi / 72.0);
    ascent_ = raw_.isValid() ? raw_.ascent() : QFontMetricsF(font_, referenceDevice()).ascent();
    Glyph space;
    if (glyph(u' ', space))
        spaceGlyph_ = space.index;
}

bool FontEntry::glyph(char16_t c, Glyph &out)
{
    qint8 *state = nullptr;
    Glyph *slot = nullptr;
    if (c < table_.size()) {
        state = &state_[c];
        slot = &table_[c];
        // Failures are remembered too, as -1, so a character that needs shaping is examined once.
        if (*state != 0) {
            out = *slot;
            return *state > 0;
        }
    } else {
        const auto it = otherSimple_.constFind(c);
        if (it != otherSimple_.cend()) {
            out = others_.value(c);
            return it.value();
        }
    }
    Glyph g;
    bool simple = false;
    const QChar qc(c);
    if (raw_.isValid() && !qc.isSurrogate() && !qc.isMark() && qc.category() != QChar::Other_Control
        && qc.category() != QChar::Other_Format) {
        quint32 index = 0;
        int count = 1;
        // Index 0 stands for a glyph missing from the font; such a character is left to shaping.
        if (raw_.glyphIndexesForChars(&qc, 1, &index, &count) && count == 1 && index != 0) {
            QPointF advance;
            raw_.advancesForGlyphIndexes(&index, &advance, 1, QRawFont::UseDesignMetrics);
            g.index = index;
            g.advance = float(advance.x());
            simple = true;
        }
    }
    if (state) {
        *state = simple ? 1 : -1;
        *slot = g;
    } else {
        otherSimple_.insert(c, simple);
        others_.insert(c, g);
    }
    out = g;
    return simple;
}

double FontEntry::shapedWidthRef(QStringView text) const
{
    return QFontMetricsF(font_, referenceDevice()).horizontalAdvance(text.toString());
}

double FontEntry::widthMm(QStringView text)
{
    double sum = 0;
    Glyph g;
    for (const QChar c : text) {
        // One such character voids the sum: the whole text is then measured shaped.
        if (!glyph(c.unicode(), g))
            return shapedWidthRef(text) / kRefPerMm;
        sum += g.advance;
    }
    return sum / kRefPerMm;
}

QString FontEntry::cut(const QString &text, double widthMm)
{
    // The small allowance keeps a text exactly as wide as the limit from losing its last character
    // to rounding.
    const double limit = widthMm * kRefPerMm + 1e-6;
    double sum = 0;
    Glyph g;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        if (!glyph(text.at(i).unicode(), g))
            break;
        if (sum + g.advance > limit)
            return text.left(i);
        sum += g.advance;
    }
    if (i == text.size())
        return text;
    // Shaped text: drop characters from the end until it fits.
    QString result = text;
    // A surrogate pair is dropped as a whole, since half of one is no valid character. The result
    // may end up empty.
    while (!result.isEmpty() && shapedWidthRef(result) > limit)
        result.chop(result.size() >= 2 && result.back().isLowSurrogate() ? 2 : 1);
    return result;
}

FontEntry &fontEntry(const FontSpec &spec)
{
    Registry &r = registry();
    if (r.last && r.last->spec() == spec)
        return *r.last;
    for (const auto &e : r.entries) {
        if (e->spec() == spec) {
            r.last = e.get();
            return *e;
        }
    }
    if (!r.cleanupRegistered) {
        qAddPostRoutine(releaseFonts);
        r.cleanupRegistered = true;
    }
    r.entries.push_back(std::make_unique<FontEntry>(spec));
    r.last = r.entries.back().get();
    return *r.last;
}

} // namespace r11::banding

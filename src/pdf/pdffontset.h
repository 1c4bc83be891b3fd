#pragma once
// The fonts of a PDF being written: one per font face, whatever the sizes it
// is drawn at, with the glyphs drawn so far. At the end each is embedded as a
// subset of its TrueType data that keeps the glyph indexes, so that the page
// content shows glyphs by the very indexes the font has.
#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <memory>
#include <vector>

struct hb_face_t;

namespace r11::pdf {

class PdfDocument;

class PdfFont {
public:
    explicit PdfFont(const QRawFont &raw, int objectId);

    int objectId() const { return id_; }
    // The name that content streams select the font by.
    const QByteArray &resourceName() const { return resource_; }
    // Advance of a glyph in thousandths of the font size, as the font's
    // widths array says it; marks the glyph as drawn.
    int use(quint32 glyph)
    {
        if (glyph >= used_.size())
            grow(glyph);
        if (!used_[glyph]) {
            used_[glyph] = true;
            drawn_.push_back(glyph);
        }
        return widths_[glyph];
    }

    // Writes the font's objects; false when its data could not be subset.
    bool write(PdfDocument &doc);

private:
    void grow(quint32 glyph);
    // The font's tables a subset is made of, as a face of HarfBuzz's; sets
    // `outlines` when they hold TrueType outlines.
    hb_face_t *sourceFace(bool *outlines) const;
    QByteArray subset(hb_face_t *face) const;
    QByteArray toUnicode(hb_face_t *face, const std::vector<quint32> &glyphs) const;
    QByteArray widthArray(const std::vector<quint32> &glyphs) const;

    QRawFont raw_;
    int id_;
    QByteArray resource_;
    int unitsPerEm_ = 1000;
    QByteArray hmtx_;
    int horizontalMetrics_ = 0;
    std::vector<bool> used_;
    std::vector<int> widths_;
    std::vector<quint32> drawn_;
};

class PdfFontSet {
public:
    explicit PdfFontSet(PdfDocument &doc) : doc_(doc) {}

    // The font of the raw font's face, made at first use; null when the face
    // cannot be embedded: it has no TrueType outlines, or it is the stand-in
    // Qt shapes a letter with when no installed font holds it (no tables at
    // all, not even a family name).
    PdfFont *font(const QRawFont &raw);
    // Every font so far, in the order of first use.
    const std::vector<std::unique_ptr<PdfFont>> &fonts() const { return fonts_; }
    // Embeds every font; false when one could not be.
    bool writeAll();

private:
    PdfDocument &doc_;
    std::vector<QString> keys_;
    std::vector<std::unique_ptr<PdfFont>> fonts_;
};

} // namespace r11::pdf

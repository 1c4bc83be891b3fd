#pragma once
// The content stream of a report page: boxes and rules as path operators,
// each text as one text-showing operator with its glyph positions inside,
// and the drawing state (colours, line width, font) set only when it changes.
// Glyphs land where the painted page puts them (banding/glyphplacement.h), in the
// numbers Qt's writer uses, so that readers place and paint them alike.
#include "banding/page.h"
#include "pdfbytes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <functional>

namespace r11::banding {
class FontEntry;
} // namespace r11::banding

namespace r11::pdf {

class PdfFont;
class PdfFontSet;

class PdfContent {
public:
    // Gives the resource name of an image, writing the image on first use.
    using ImageName = std::function<QByteArray(const QImage &)>;
    PdfContent(PdfFontSet &fonts, ImageName images);

    // The content of one page, `heightPt` high.
    QByteArrayView write(const banding::Page &page, double heightPt);

    void operator()(const banding::BoxPrim &box);
    void operator()(const banding::LinePrim &line);
    void operator()(const banding::TextPrim &text);
    void operator()(const banding::ImagePrim &image);

private:
    struct FontUse {
        PdfFont *font = nullptr;
        QByteArray size; // as written after the font's name
        double points = 0; // that number as a reader parses it
    };
    struct State {
        const PdfFont *font = nullptr;
        QByteArray size;
        QRgb fill = 0;
        bool fillSet = false;
        bool strokeSet = false;
        double lineWidth = -1;
        int cap = -1, join = -1, miter = -1;
    };

    FontUse fontUse(const QRawFont &raw);
    const FontUse &fontUse(banding::FontEntry &entry); // kept for the entry
    void showGlyphs(const FontUse &use, const QRgb color, const quint32 *glyphs, const QPointF *positions, qsizetype n);
    void shaped(const banding::TextPrim &text, banding::FontEntry &entry);
    void endText();
    void flushLines();
    void setFill(QRgb color);
    void setStroke();
    void setPen(double width, int cap, int join, int miter);

    PdfFontSet &fonts_;
    ImageName images_;
    PdfBytes out_;
    State state_;
    bool inText_ = false;
    QPointF lineOrigin_; // of the text line, device units
    QHash<const banding::FontEntry *, FontUse> entries_;
    QList<QLineF> lines_;
    double linesWidth_ = 0;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
};

} // namespace r11::pdf

/*
 * Writes a QImage as one or two PDF image objects. The pixels are brought to a 32-bit format, the
 * colours are encoded as JPEG or, failing that, as plain RGB, and any transparency becomes a
 * separate mask object. The mask is written first, because the colour image's dictionary names it
 * by number. Both go through writeXObject().
 */
#include "pdfimage.h"

#include "pdfbytes.h"
#include "pdfdocument.h"

#include <QBuffer>
#include <QImageWriter>

namespace r11::pdf {

namespace {

constexpr int kJpegQuality = 94;

// `jpeg` does two things: it names the DCTDecode filter and turns deflating off, since stream()
// would otherwise add a second /Filter entry. The /Length entry comes from stream().
int writeXObject(PdfDocument &doc, int width, int height, QByteArrayView colour, QByteArrayView extra,
    QByteArrayView data, bool jpeg)
{
    const int id = doc.reserve();
    PdfBytes s;
    s << "/Type/XObject/Subtype/Image/Width ";
    s.integer(width) << "/Height ";
    s.integer(height) << colour << extra;
    if (jpeg)
        s << "/Filter/DCTDecode";
    doc.stream(id, s.data(), data, !jpeg);
    return id;
}

} // namespace

int writePdfImage(PdfDocument &doc, const QImage &source)
{
    if (source.isNull())
        return 0;
    QImage image = source;
    // The loops below read scan lines as QRgb, which these two formats allow. Premultiplied images
    // are converted too, so their colours come out undivided by alpha.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const bool opaque = image.format() == QImage::Format_RGB32;

    QByteArray alpha;
    bool hasMask = false; // some pixel not opaque
    bool hasAlpha = false; // some pixel neither opaque nor clear
    // A converted image lands here even if its source had no alpha. The scan then finds only 255
    // and no mask is written.
    if (!opaque) {
        alpha.resize(qsizetype(w) * h);
        uchar *a = reinterpret_cast<uchar *>(alpha.data());
        for (int y = 0; y < h; ++y) {
            const QRgb *rgb = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const uchar v = uchar(qAlpha(rgb[x]));
                *a++ = v;
                // An alpha of 0 sets only hasMask, 128 sets both flags, and 255 sets neither.
                hasMask |= v < 255;
                hasAlpha |= v != 0 && v != 255;
            }
        }
    }

    QByteArray data;
    bool jpeg = false;
    if (QImageWriter::supportedImageFormats().contains("jpeg")) {
        QBuffer buffer(&data);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kJpegQuality);
        jpeg = writer.write(image);
    }
    if (!jpeg) {
        // Three bytes a pixel with no padding between rows. The resize also drops whatever length
        // a failed JPEG attempt left, and the loop overwrites every byte.
        data.resize(qsizetype(w) * h * 3);
        uchar *d = reinterpret_cast<uchar *>(data.data());
        for (int y = 0; y < h; ++y) {
            const QRgb *rgb = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                *d++ = uchar(qRed(rgb[x]));
                *d++ = uchar(qGreen(rgb[x]));
                *d++ = uchar(qBlue(rgb[x]));
            }
        }
    }

    PdfBytes extra;
    // Partial alpha needs eight bits a pixel, so it is tested first; hasMask is true in that case
    // as well.
    if (hasAlpha) {
        const int mask = writeXObject(doc, w, h, "/BitsPerComponent 8/ColorSpace/DeviceGray", {}, alpha, false);
        extra << "/SMask ";
        extra.integer(mask) << " 0 R";
    } else if (hasMask) {
        // Only clear and opaque pixels: a one-bit stencil.
        const int bytesPerLine = (w + 7) >> 3;
        // Rows start on a byte boundary, so a width of 10 takes 2 bytes. All bits start as 0,
        // meaning clear.
        QByteArray bits(qsizetype(bytesPerLine) * h, 0);
        const uchar *a = reinterpret_cast<const uchar *>(alpha.constData());
        for (int y = 0; y < h; ++y) {
            uchar *row = reinterpret_cast<uchar *>(bits.data()) + qsizetype(y) * bytesPerLine;
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of the row.
            for (int x = 0; x < w; ++x)
                if (*a++)
                    row[x >> 3] |= uchar(0x80 >> (x & 7));
        }
        // By default a stencil paints where the bit is 0. The reversed Decode makes the set bits,
        // the opaque pixels, the painted ones.
        const int mask = writeXObject(doc, w, h, "/ImageMask true/Decode [1 0]", {}, bits, false);
        extra << "/Mask ";
        extra.integer(mask) << " 0 R";
    }
    return writeXObject(doc, w, h, "/BitsPerComponent 8/ColorSpace/DeviceRGB", extra.data(), data, jpeg);
}

} // namespace r11::pdf

// The archive reader on any bytes. The first input byte chooses the form:
// bit 0 clear, the rest is the file as it is; set, the rest is a list of
// chunk bodies (a tag byte, a 16-bit length, the body) that get framed,
// compressed and checksummed here, so that the fuzzer reaches the body
// parsers behind the checksum. Bit 1 set reads with small limits, so that
// small inputs reach the budgets of what the reader builds. The reader either
// refuses with an ArchiveError or gives pages within those budgets whose
// every number is one the renderer can take, and pictures that carry nothing
// but their pixels.
#include "archive/archivereader.h"
#include "archive/format.h"

#include <QBuffer>
#include <QSet>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace r11::archive;
using namespace r11::banding;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkMm(double v, double limit = kMaxCoordinateMm)
{
    check(std::isfinite(v) && std::abs(v) <= limit);
}

void checkRect(const QRectF &r)
{
    for (const double v : {r.x(), r.y(), r.width(), r.height()})
        checkMm(v);
}

// Small enough that a few kilobytes of input pass each of them.
Limits smallLimits()
{
    Limits l;
    l.items = 200;
    l.textUnits = 2000;
    l.imagePixels = 4096;
    return l;
}

QByteArray framedChunks(const uint8_t *data, size_t size)
{
    static constexpr Tag tags[] = {Tag::Document, Tag::Font, Tag::Image, Tag::Page, Tag::End};
    QByteArray file = fileHeader();
    size_t at = 0;
    while (at + 3 <= size) {
        const Tag tag = tags[data[at] % 5];
        const size_t length = std::min<size_t>(qFromLittleEndian<quint16>(data + at + 1), size - at - 3);
        file += encodeChunk(tag, QByteArray(reinterpret_cast<const char *>(data + at + 3), qsizetype(length)));
        at += 3 + length;
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes = (data[0] & 1) == 0 ? QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))
                                          : framedChunks(data + 1, size - 1);
    const Limits limits = (data[0] & 2) ? smallLimits() : Limits {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const Archive archive = readArchive(buffer, QStringLiteral("fuzz.raf"), limits);
        qint64 items = 0;
        qint64 textUnits = 0;
        qint64 pixels = 0;
        QSet<qint64> pictures;
        for (const Page &page : archive.pages) {
            check(page.size.width() > 0 && page.size.height() > 0);
            checkMm(page.size.width(), kMaxPaperMm);
            checkMm(page.size.height(), kMaxPaperMm);
            items += qint64(page.items.size());
            for (const Primitive &item : page.items) {
                if (const auto *box = std::get_if<BoxPrim>(&item)) {
                    checkRect(box->rect);
                } else if (const auto *line = std::get_if<LinePrim>(&item)) {
                    checkMm(line->from.x());
                    checkMm(line->to.y());
                    check(line->widthPt >= 0 && line->widthPt <= kMaxPointSize);
                } else if (const auto *text = std::get_if<TextPrim>(&item)) {
                    checkRect(text->rect);
                    check(text->font.pointSize > 0 && text->font.pointSize <= kMaxPointSize);
                    textUnits += text->text.size();
                } else if (const auto *image = std::get_if<ImagePrim>(&item)) {
                    checkRect(image->rect);
                    check(image->image.isNull() || (image->image.width() > 0 && image->image.height() > 0));
                    check(image->image.textKeys().isEmpty());
                    if (!image->image.isNull() && !pictures.contains(image->image.cacheKey())) {
                        pictures.insert(image->image.cacheKey());
                        pixels += qint64(image->image.width()) * image->image.height();
                    }
                }
            }
        }
        check(items <= limits.items && textUnits <= limits.textUnits && pixels <= limits.imagePixels);
    } catch (const ArchiveError &) {
    }
    return 0;
}

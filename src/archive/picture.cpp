#include "picture.h"

#include "base/errors.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <vector>
#include <zlib.h>

namespace r11::archive {

namespace {

constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};

constexpr quint32 chunkType(const char (&name)[5])
{
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 | quint32(uchar(name[2])) << 8
        | quint32(uchar(name[3]));
}

constexpr quint32 kHeader = chunkType("IHDR");
constexpr quint32 kPalette = chunkType("PLTE");
constexpr quint32 kTransparency = chunkType("tRNS");
constexpr quint32 kData = chunkType("IDAT");
constexpr quint32 kEnd = chunkType("IEND");

// Samples per pixel of each PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey
// and alpha, 6 RGBA); 0 for a type PNG does not have.
int channels(quint8 colourType)
{
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    }
    return 0;
}

bool depthAllowed(quint8 colourType, quint8 depth)
{
    if (colourType == 0 || colourType == 3)
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    return depth == 8;
}

// Walks the chunks of a PNG, keeps the ones that carry pixels and checks them
// against what the writer produces. why() is empty when the picture is one.
class PixelChunks {
public:
    PixelChunks(const QByteArray &png, const QSize &size) : png_(png), size_(size) { why_ = walk(); }

    const QString &why() const { return why_; }
    const QByteArray &kept() const { return kept_; }

private:
    QString walk()
    {
        const QString notPng = QStringLiteral("uma imagem não é um PNG válido");
        if (!png_.startsWith(QByteArray::fromRawData(kSignature, sizeof kSignature)))
            return notPng;
        kept_ = png_.left(sizeof kSignature);
        qsizetype at = sizeof kSignature;
        bool ended = false;
        while (!ended) {
            if (png_.size() - at < 12)
                return notPng;
            const quint32 length = qFromBigEndian<quint32>(png_.constData() + at);
            const quint32 type = qFromBigEndian<quint32>(png_.constData() + at + 4);
            if (length > quint64(png_.size() - at - 12) || !lettersOnly(type))
                return notPng;
            const qsizetype next = at + 12 + qsizetype(length);
            // Lower case first: a chunk a decoder may do without. Of those, only
            // the transparency of a palette or a colour is part of the pixels.
            const bool ancillary = ((type >> 24) & 0x20) && type != kTransparency;
            if (seen_ == 0 && type != kHeader)
                return notPng;
            if (ancillary) { // dropped unread: its content never reaches the decoder
                at = next;
                continue;
            }
            const char *data = png_.constData() + at + 8;
            const uLong crc = ::crc32(
                ::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(png_.constData() + at + 4), uInt(4 + length));
            if (quint32(crc) != qFromBigEndian<quint32>(data + length))
                return QStringLiteral("a soma de verificação de uma imagem não confere");
            if (type == kData) {
                if (dataEnded_)
                    return notPng;
                dataChunks_.emplace_back(data, length);
            } else if (!dataChunks_.empty()) {
                dataEnded_ = true;
            }
            QString why;
            switch (type) {
            case kHeader: why = header(data, length); break;
            case kPalette: why = palette(length); break;
            case kTransparency: why = transparency(length); break;
            case kData: break;
            case kEnd:
                if (length != 0 || dataChunks_.empty() || next != png_.size()
                    || (colourType_ == 3 && paletteEntries_ == 0))
                    return notPng;
                ended = true;
                break;
            default:
                return QStringLiteral("uma imagem traz o bloco PNG %1, que um arquivo de relatório não usa")
                    .arg(QString::fromLatin1(png_.constData() + at + 4, 4));
            }
            if (!why.isEmpty())
                return why;
            kept_.append(png_.constData() + at, 12 + qsizetype(length));
            ++seen_;
            at = next;
        }
        return inflatesToItsSize() ? QString()
                                   : QStringLiteral("os dados de uma imagem não correspondem ao seu tamanho");
    }

    static bool lettersOnly(quint32 type)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            const char c = char(type >> shift);
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return false;
        }
        return true;
    }

    QString header(const char *data, quint32 length)
    {
        if (seen_ != 0 || length != 13)
            return QStringLiteral("uma imagem não é um PNG válido");
        const quint32 width = qFromBigEndian<quint32>(data);
        const quint32 height = qFromBigEndian<quint32>(data + 4);
        depth_ = quint8(data[8]);
        colourType_ = quint8(data[9]);
        if (width != quint32(size_.width()) || height != quint32(size_.height()))
            return QStringLiteral("uma imagem não confere com o seu tamanho");
        // Compression, filter and interlace methods: the writer uses 0, 0, 0.
        if (channels(colourType_) == 0 || !depthAllowed(colourType_, depth_) || data[10] != 0 || data[11] != 0
            || data[12] != 0)
            return QStringLiteral("uma imagem tem um formato de PNG que um arquivo de relatório não usa");
        return {};
    }

    QString palette(quint32 length)
    {
        const quint32 entries = length / 3;
        const bool fits = colourType_ != 3 || entries <= (1u << depth_);
        if (paletteEntries_ != 0 || !dataChunks_.empty() || colourType_ == 0 || colourType_ == 4 || length % 3 != 0
            || entries == 0 || entries > 256 || !fits)
            return QStringLiteral("uma imagem não é um PNG válido");
        paletteEntries_ = entries;
        return {};
    }

    QString transparency(quint32 length)
    {
        const bool fits = (colourType_ == 0 && length == 2) || (colourType_ == 2 && length == 6)
            || (colourType_ == 3 && paletteEntries_ != 0 && length <= paletteEntries_);
        if (transparency_ || !dataChunks_.empty() || !fits)
            return QStringLiteral("uma imagem não é um PNG válido");
        transparency_ = true;
        return {};
    }

    // Inflates the pixel data into a small buffer, counting: it must give a
    // filter byte and the samples of every row, nothing more, and end with
    // no byte left over. Stops at the first byte too many.
    bool inflatesToItsSize() const
    {
        const qint64 rowBytes = (qint64(size_.width()) * channels(colourType_) * depth_ + 7) / 8;
        const qint64 expected = qint64(size_.height()) * (1 + rowBytes);
        z_stream z {};
        if (inflateInit(&z) != Z_OK)
            return false;
        char scratch[1 << 14];
        qint64 produced = 0;
        int result = Z_OK;
        size_t chunk = 0;
        for (; chunk < dataChunks_.size(); ++chunk) {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(dataChunks_[chunk].first));
            z.avail_in = dataChunks_[chunk].second;
            do {
                // Room for one byte past the size at most: a stream that would
                // give gigabytes stops there.
                z.next_out = reinterpret_cast<Bytef *>(scratch);
                z.avail_out = uInt(std::min<qint64>(sizeof scratch, expected + 1 - produced));
                const uInt room = z.avail_out;
                result = inflate(&z, Z_NO_FLUSH);
                produced += room - z.avail_out;
            } while (result == Z_OK && produced <= expected && (z.avail_in > 0 || z.avail_out == 0));
            // Z_BUF_ERROR: this chunk is used up and the stream goes on in the next.
            if ((result != Z_OK && result != Z_BUF_ERROR) || produced > expected)
                break;
        }
        const bool exact
            = result == Z_STREAM_END && produced == expected && z.avail_in == 0 && chunk + 1 == dataChunks_.size();
        inflateEnd(&z);
        return exact;
    }

    const QByteArray &png_;
    QSize size_;
    QString why_;
    QByteArray kept_;
    int seen_ = 0; // critical chunks kept so far
    quint8 depth_ = 0;
    quint8 colourType_ = 0;
    quint32 paletteEntries_ = 0;
    bool transparency_ = false;
    bool dataEnded_ = false;
    std::vector<std::pair<const char *, quint32>> dataChunks_;
};

// The image in a format the encoder writes with 8-bit samples at most; any
// other is converted, deeper ones losing what no printed page shows.
QImage eightBitSamples(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return image;
    case QImage::Format_Grayscale16: return image.convertToFormat(QImage::Format_Grayscale8);
    default: return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

} // namespace

QByteArray encodePicture(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "png");
    if (!encoder.write(eightBitSamples(image)))
        throw Error(
            QStringLiteral("Não foi possível guardar a imagem no arquivo de relatório: %1").arg(encoder.errorString()));
    // The encoder's texts and profiles are left out here; what is left must be
    // what a reader takes, or the archive would not reopen.
    const PixelChunks chunks(png, image.size());
    if (!chunks.why().isEmpty())
        throw Error(QStringLiteral("Não foi possível guardar a imagem no arquivo de relatório: %1.").arg(chunks.why()));
    return chunks.kept();
}

QImage decodePicture(const QByteArray &png, const QSize &size, QString &why)
{
    const PixelChunks chunks(png, size);
    why = chunks.why();
    if (!why.isEmpty())
        return {};
    QByteArray kept = chunks.kept();
    QBuffer buffer(&kept);
    buffer.open(QIODevice::ReadOnly);
    // Only the PNG decoder, whatever the bytes look like.
    QImageReader decoder(&buffer, "png");
    decoder.setDecideFormatFromContent(false);
    QImage image;
    if (!decoder.read(&image) || image.size() != size) {
        why = QStringLiteral("uma imagem não pode ser lida");
        return {};
    }
    return image;
}

} // namespace r11::archive

#include "format.h"

#include "base/errors.h"
#include "bytes.h"

#include <zlib.h>

namespace r11::archive {

namespace {

// Pages are mostly repeated coordinates and short texts: a fast level already
// takes them to a fraction, and a 100,000-row run must not wait on the zip.
constexpr int kCompressionLevel = 3;

} // namespace

quint32 crc32(const QByteArray &header, const QByteArray &stored)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32(crc, reinterpret_cast<const Bytef *>(header.constData()), uInt(header.size()));
    crc = ::crc32_z(crc, reinterpret_cast<const Bytef *>(stored.constData()), z_size_t(stored.size()));
    return quint32(crc);
}

QByteArray encodeChunk(Tag tag, const QByteArray &body)
{
    uLongf storedSize = compressBound(uLong(body.size()));
    QByteArray stored(qsizetype(storedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(stored.data()), &storedSize,
            reinterpret_cast<const Bytef *>(body.constData()), uLong(body.size()), kCompressionLevel)
        != Z_OK)
        throw Error(QStringLiteral("Não foi possível compactar uma página do arquivo de relatório."));
    stored.truncate(qsizetype(storedSize));

    ByteWriter header;
    header.u32(quint32(tag));
    header.u32(quint32(body.size()));
    header.u32(quint32(stored.size()));
    ByteWriter chunk;
    chunk.raw(header.bytes());
    chunk.u32(crc32(header.bytes(), stored));
    chunk.raw(stored);
    return chunk.bytes();
}

QByteArray fileHeader(quint32 version)
{
    ByteWriter w;
    w.raw(QByteArray(kMagic, sizeof kMagic));
    w.u32(version);
    return w.bytes();
}

} // namespace r11::archive

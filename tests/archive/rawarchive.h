#pragma once
// Archives made field by field, for the reader's tests: chunks framed by the
// format's own encoder around bodies that say whatever the test wants, and
// PNG pictures made chunk by chunk.
#include "archive/bytes.h"
#include "archive/format.h"

#include <QByteArrayList>
#include <QtEndian>
#include <functional>

namespace archivetest {

using r11::archive::ByteWriter;
using r11::archive::encodeChunk;
using r11::archive::ItemKind;
using r11::archive::Tag;

inline QByteArray documentChunk()
{
    ByteWriter w;
    w.string(QStringLiteral("Report"));
    return encodeChunk(Tag::Document, w.bytes());
}

inline QByteArray fontChunk(const QString &family = QStringLiteral("Arial"), double pointSize = 8, quint8 flags = 0)
{
    ByteWriter w;
    w.string(family);
    w.f64(pointSize);
    w.u8(flags);
    return encodeChunk(Tag::Font, w.bytes());
}

inline QByteArray endChunk(quint32 pages, quint32 fonts = 0, quint32 images = 0)
{
    ByteWriter w;
    w.u32(pages);
    w.u32(fonts);
    w.u32(images);
    return encodeChunk(Tag::End, w.bytes());
}

inline void rect(ByteWriter &w, double x = 10, double y = 10, double width = 20, double height = 5)
{
    for (const double v : {x, y, width, height})
        w.f64(v);
}

// A page body of A4 with the items that `items` writes, declaring `count` of them.
inline QByteArray pageBody(quint32 count, const std::function<void(ByteWriter &)> &items)
{
    ByteWriter w;
    w.u32(1);
    w.f64(210);
    w.f64(297);
    w.u32(count);
    items(w);
    return w.bytes();
}

// Items as the writer puts them in a page body.
inline QByteArray boxItem()
{
    ByteWriter w;
    w.u8(quint8(ItemKind::Box));
    rect(w);
    w.u8(1);
    return w.bytes();
}

inline QByteArray textItem(const QString &text, quint16 font = 0)
{
    ByteWriter w;
    w.u8(quint8(ItemKind::Text));
    rect(w);
    w.u16(font);
    w.u8(0);
    w.u32(0xff000000);
    w.string(text);
    return w.bytes();
}

inline QByteArray imageItem(quint32 picture)
{
    ByteWriter w;
    w.u8(quint8(ItemKind::Image));
    rect(w);
    w.u32(picture);
    return w.bytes();
}

inline QByteArray withPage(const QByteArray &body, const QByteArray &before = {})
{
    return r11::archive::fileHeader() + documentChunk() + before + encodeChunk(Tag::Page, body) + endChunk(1);
}

inline QByteArray imageChunk(quint32 width, quint32 height, const QByteArray &encoded)
{
    ByteWriter w;
    w.u32(width);
    w.u32(height);
    w.raw(encoded);
    return encodeChunk(Tag::Image, w.bytes());
}

// One PNG chunk: big-endian length, type, data, CRC-32 of type and data.
inline QByteArray pngChunk(const char (&type)[5], const QByteArray &data)
{
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    QByteArray crc(4, '\0'); // PNG's CRC is the archive's: CRC-32 over the type, then the data
    qToBigEndian<quint32>(r11::archive::crc32(QByteArray(type, 4), data), crc.data());
    return length + QByteArray(type, 4) + data + crc;
}

inline QByteArray pngHeader(
    quint32 width, quint32 height, quint8 depth = 8, quint8 colourType = 6, quint8 interlace = 0)
{
    QByteArray data(13, '\0');
    qToBigEndian<quint32>(width, data.data());
    qToBigEndian<quint32>(height, data.data() + 4);
    data[8] = char(depth);
    data[9] = char(colourType);
    data[12] = char(interlace);
    return pngChunk("IHDR", data);
}

// The rows of a width × height RGBA picture of 8-bit samples, each after its
// filter byte: what IDAT holds compressed.
inline QByteArray rgbaRows(int width, int height, quint32 rgba = 0xc03030ff)
{
    QByteArray pixel(4, '\0');
    qToBigEndian<quint32>(rgba, pixel.data());
    return (QByteArray(1, '\0') + pixel.repeated(width)).repeated(height);
}

inline QByteArray zlibOf(const QByteArray &bytes)
{
    return qCompress(bytes).mid(4); // qCompress puts the size before the zlib stream
}

inline QByteArray pngFile(const QByteArrayList &chunks)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunks.join();
}

} // namespace archivetest

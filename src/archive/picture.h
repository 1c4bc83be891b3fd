#pragma once
// The pictures of an archive are PNG, and only the part of PNG that carries
// pixels: the chunks IHDR, PLTE, tRNS, IDAT and IEND, not interlaced, at most
// 8 bits a sample. Texts, colour profiles and the like are compressed data
// that a decoder inflates and keeps without a bound of its own, so the writer
// leaves them out and the reader drops them before anything is decoded. The
// pixel data must inflate to exactly the size the header gives, checked with
// a small buffer before the decoder sees it: a picture costs its pixels and
// the time to inflate them, never more.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace r11::archive {

// The PNG bytes an archive stores for the picture. Samples of more than 8
// bits are reduced to 8 (all a printed page shows). Throws r11::Error.
QByteArray encodePicture(const QImage &image);

// The picture in png, which must be of the given size. A null image, with
// why (a phrase for the refusal), when the bytes are not a picture as the
// writer stores it.
QImage decodePicture(const QByteArray &png, const QSize &size, QString &why);

} // namespace r11::archive

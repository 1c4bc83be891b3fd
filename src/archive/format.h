#pragma once
// The report archive (.raf): the pages of one report run exactly as the engine
// generated them, so that a plant can keep a day's report and show or print it
// again later without the database. Every integer is little-endian.
//
//   file   := magic "R11RAF\r\n", u32 version, chunk*
//   chunk  := tag[4], u32 rawSize, u32 storedSize, u32 crc32, stored bytes
//
// The stored bytes are a zlib stream that inflates to exactly rawSize bytes;
// the CRC-32 covers the tag, both sizes and the stored bytes. "DOC " comes
// first and "END " last; "FONT" and "IMAG" define a font or a picture before
// the first page that uses it (numbered in order of appearance, so a picture
// printed on every page is stored once); one "PAGE" per page. The chunks let
// the writer stream pages as they are generated, and let the reader check
// every size against its limits before it allocates anything.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

namespace r11::archive {

inline constexpr char kMagic[8] = {'R', '1', '1', 'R', 'A', 'F', '\r', '\n'};
inline constexpr quint32 kFormatVersion = 1;
inline constexpr int kChunkHeaderSize = 16;

// Tags read as their four ASCII letters in the file.
enum class Tag : quint32 {
    Document = 0x20434f44, // "DOC "
    Font = 0x544e4f46, // "FONT"
    Image = 0x47414d49, // "IMAG"
    Page = 0x45474150, // "PAGE"
    End = 0x20444e45, // "END "
};

// What one page item is, as written before its fields.
enum class ItemKind : quint8 { Box = 1, Line = 2, Text = 3, Image = 4 };

inline constexpr quint32 kNoImage = 0xffffffffu; // an image item with an empty picture

// Sizes beyond these are refused, by the reader before it allocates and by the
// writer before it writes what no reader would take: the one list both keep.
// The defaults are about twice a 100,000-row run (2,476 pages, 967,460 items,
// 7.8 million characters of text, 58 MiB inflated) and bound what one file can
// make a program build from it: a file at every limit at once is reopened into
// a PDF within kReopenMemoryBound.
struct Limits {
    qint64 chunkBytes = 64ll << 20; // one chunk, stored or inflated
    qint64 totalBytes = 256ll << 20; // all chunks inflated
    int pages = 100000;
    int itemsPerPage = 1000000;
    qint64 items = 2000000; // page items of all pages together
    int fonts = 1024;
    int images = 1024;
    int textLength = 1 << 20; // UTF-16 units of one text
    qint64 textUnits = 16ll << 20; // UTF-16 units of the texts of all pages together: the text to shape
    int familyLength = 256;
    int imageSide = 20000; // pixels
    // All pictures together. Decoded at most 4 bytes a pixel (the writer keeps
    // 8-bit samples), which stays inside the 128 MiB an image decoder allocates.
    qint64 imagePixels = 16ll << 20;
};

// What reopening a file within the default limits takes at most, the archive
// held whole and its pages written to a PDF (r11-report --open-raf --pdf).
inline constexpr qint64 kReopenMemoryBound = 1ll << 30;

// Coordinates and sizes in millimetres stay within these; anything else (a NaN
// or an absurd number) is damage, never drawn.
inline constexpr double kMaxCoordinateMm = 100000;
inline constexpr double kMaxPaperMm = 10000;
inline constexpr double kMaxPointSize = 1000;

quint32 crc32(const QByteArray &header, const QByteArray &stored);

// The framed chunk (header and compressed body) ready to be written.
QByteArray encodeChunk(Tag tag, const QByteArray &body);

// The file's first twelve bytes for a version.
QByteArray fileHeader(quint32 version = kFormatVersion);

// Why a reader refused a file; the message says it to the user.
enum class Refusal { Unreadable, NotAnArchive, UnknownVersion, NewerVersion, Truncated, Damaged, TooLarge };

} // namespace r11::archive

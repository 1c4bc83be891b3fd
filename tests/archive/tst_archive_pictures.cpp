// The pictures of an archive: only the PNG chunks that carry pixels are
// stored and decoded. Texts and profiles (compressed data a decoder would
// inflate without a bound) are left out by the writer and dropped unread by
// the reader; pixel data must inflate to exactly the picture's size; and the
// largest picture the writer takes reopens, one pixel more being refused by
// both sides.
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "rawarchive.h"

#include <QBuffer>
#include <QColorSpace>
#include <QTest>

using namespace r11::archive;
using namespace archivetest;

namespace {

const QSize kSize(4, 4); // of the pictures made chunk by chunk

// Takes the bytes by value, because QBuffer needs an array it may change.
Archive read(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readArchive(buffer, QStringLiteral("teste.raf"));
}

// An archive with the picture and one page that shows it.
QByteArray archiveShowing(const QByteArray &png, QSize size = kSize)
{
    // The size declared in the image chunk is given apart from the PNG, so a test can make the two
    // disagree. The end chunk counts one page, no font and one picture.
    return fileHeader() + documentChunk() + imageChunk(quint32(size.width()), quint32(size.height()), png)
        + encodeChunk(Tag::Page, pageBody(1, [](ByteWriter &w) { w.raw(imageItem(0)); })) + endChunk(1, 0, 1);
}

QByteArray archiveOf(const QImage &image, const Limits &limits = {})
{
    r11::banding::Page page;
    page.items.emplace_back(r11::banding::ImagePrim {QRectF(10, 10, 50, 50), image});
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ArchiveWriter writer(buffer, QStringLiteral("Report"), limits);
    writer.add(page);
    writer.finish();
    return bytes;
}

// The PNG bytes of the first picture of a well-formed archive.
QByteArray storedPng(const QByteArray &archive)
{
    // Starts behind the 12-byte file header and goes from chunk to chunk until the tag is IMAG.
    // The archive must hold a picture, as nothing else ends the loop.
    qsizetype at = 12;
    while (archive.mid(at, 4) != "IMAG")
        at += kChunkHeaderSize + qFromLittleEndian<quint32>(archive.constData() + at + 8);
    const quint32 raw = qFromLittleEndian<quint32>(archive.constData() + at + 4);
    const quint32 stored = qFromLittleEndian<quint32>(archive.constData() + at + 8);
    // qUncompress wants the raw size as four big-endian bytes before the zlib stream, while the
    // archive keeps it little-endian in the chunk header. A raw size of 1000 becomes 00 00 03 E8.
    QByteArray sized(4, '\0');
    qToBigEndian<quint32>(raw, sized.data());
    return qUncompress(sized + archive.mid(at + kChunkHeaderSize, stored)).mid(8); // after width and height
}

QByteArrayList chunkTypes(const QByteArray &png)
{
    QByteArrayList types;
    // A PNG opens with an 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the data
    // and a 4-byte checksum, so 12 bytes besides its data: IHDR, with 13 bytes of data, starts at
    // 8 and the next chunk at 33.
    for (qsizetype at = 8; at + 12 <= png.size(); at += 12 + qFromBigEndian<quint32>(png.constData() + at))
        types << png.mid(at + 4, 4);
    return types;
}

QImage pictureOf(const Archive &archive)
{
    // at() and std::get throw when the page, the item or its kind is not as expected, so a wrong
    // archive fails the test instead of reading beyond the vector.
    return std::get<r11::banding::ImagePrim>(archive.pages.at(0).items.at(0)).image;
}

// A picture whose every pixel differs from its neighbours: nothing repeats
// so simply that a decoder could skip it.
QImage patterned(int width, int height, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // Rows are written directly, since some tests make pictures of over 16 million pixels.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(x & 0xff, y & 0xff, ((x ^ y) >> 4) & 0xff, 0x80 | ((x + y) & 0x7f));
    }
    // The pattern is always made in ARGB32 and converted at the end, so each format starts from
    // the same colours. Alpha lies between 0x80 and 0xff: no pixel is fully transparent, which
    // would lose its colour in a premultiplied format.
    return image.convertToFormat(format);
}

} // namespace

class tst_ArchivePictures : public QObject {
    Q_OBJECT
private slots:
    void readerRefuses_data();
    void readerRefuses();
    void aPictureIsReadWithoutWhatIsNotItsPixels();
    void aPictureIsStoredWithItsPixelsOnly_data();
    void aPictureIsStoredWithItsPixelsOnly();
    void theLargestPictureReopensAndOneMoreIsRefused_data();
    void theLargestPictureReopensAndOneMoreIsRefused();
};

void tst_ArchivePictures::readerRefuses_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QString>("detail");

    // These three chunks make a good 4 × 4 picture. Most rows below change, add or leave out one
    // thing, so that the refusal has one cause.
    const QByteArray header = pngHeader(4, 4);
    const QByteArray pixels = pngChunk("IDAT", zlibOf(rgbaRows(4, 4)));
    const QByteArray end = pngChunk("IEND", {});
    const QString notPng = QStringLiteral("uma imagem não é um PNG válido");
    const QString format = QStringLiteral("uma imagem tem um formato de PNG que um arquivo de relatório não usa");
    const QString size = QStringLiteral("os dados de uma imagem não correspondem ao seu tamanho");

    // In PNG a capital first letter marks a chunk as critical: a decoder may not skip it if it
    // does not know it. The reader has to refuse it, where it would drop an ancillary one.
    QTest::newRow("a critical chunk the writer never makes")
        << pngFile({header, pngChunk("CgBI", QByteArray(4, '\0')), pixels, end})
        << QStringLiteral("uma imagem traz o bloco PNG CgBI, que um arquivo de relatório não usa");
    // The last byte of a chunk belongs to its checksum, so this flips one bit there and leaves the
    // pixel data as it was.
    QByteArray flipped = pixels;
    flipped[flipped.size() - 1] = char(flipped.back() ^ 1);
    QTest::newRow("pixel data with a wrong checksum")
        << pngFile({header, flipped, end}) << QStringLiteral("a soma de verificação de uma imagem não confere");
    // A few kilobytes that inflate to 64 MiB after the picture's rows: the
    // decoder would inflate them all and warn.
    QTest::newRow("pixel data that inflates past the size")
        << pngFile({header, pngChunk("IDAT", zlibOf(rgbaRows(4, 4) + QByteArray(64 << 20, '\0'))), end}) << size;
    // A row of four RGBA pixels is a filter byte and 16 bytes, so the picture needs 4 × 17 = 68
    // bytes and gets 51.
    QTest::newRow("pixel data that ends short")
        << pngFile({header, pngChunk("IDAT", zlibOf(rgbaRows(4, 3))), end}) << size;
    // The stream itself is complete and of the right size; only the four bytes behind it, inside
    // the same chunk, are too many.
    QTest::newRow("pixel data with bytes after its stream")
        << pngFile({header, pngChunk("IDAT", zlibOf(rgbaRows(4, 4)) + "tail"), end}) << size;
    // PNG wants the IDAT chunks in one unbroken run. Joined, the two halves would be a good
    // stream, so only the chunk between them is wrong.
    const QByteArray stream = zlibOf(rgbaRows(4, 4));
    QTest::newRow("pixel data split between two runs") << pngFile({header, pngChunk("IDAT", stream.left(10)),
        pngChunk("PLTE", QByteArray(3, '\0')), pngChunk("IDAT", stream.mid(10)), end})
                                                       << notPng;
    // The arguments after the size are bit depth, colour type and interlace method; 8 and 6 mean
    // RGBA with 8 bits a sample.
    QTest::newRow("an interlaced picture") << pngFile({pngHeader(4, 4, 8, 6, 1), pixels, end}) << format;
    // The data has the right length for 16-bit RGBA, 4 rows of 1 + 4 × 8 bytes, so the format
    // alone is refused and not the size.
    QTest::newRow("16-bit samples") << pngFile(
        {pngHeader(4, 4, 16, 6), pngChunk("IDAT", zlibOf(QByteArray(4 * (1 + 4 * 8), '\x7f'))), end})
                                    << format;
    // PNG defines the colour types 0, 2, 3, 4 and 6.
    QTest::newRow("a colour type PNG does not have") << pngFile({pngHeader(4, 4, 8, 5), pixels, end}) << format;
    // The data fits here too: 4 rows of a filter byte and four palette indices, 20 bytes.
    QTest::newRow("a palette picture without its palette")
        << pngFile({pngHeader(4, 4, 8, 3), pngChunk("IDAT", zlibOf(QByteArray(4 * 5, '\0'))), end}) << notPng;
    // The image chunk around this PNG says 4 × 4, its own header 4 × 5.
    QTest::newRow("a header of another size")
        << pngFile({pngHeader(4, 5), pixels, end}) << QStringLiteral("uma imagem não confere com o seu tamanho");
    // PNG allows tRNS only for colour types without an alpha channel.
    QTest::newRow("a transparent colour in a picture with alpha")
        << pngFile({header, pngChunk("tRNS", QByteArray(6, '\0')), pixels, end}) << notPng;
    QTest::newRow("a text before the header")
        << pngFile({pngChunk("tEXt", "Comment\0x"), header, pixels, end}) << notPng;
    QTest::newRow("no pixel data") << pngFile({header, end}) << notPng;
    QTest::newRow("no end") << pngFile({header, pixels}) << notPng;
    QTest::newRow("bytes after the end") << pngFile({header, pixels, end}) + "more" << notPng;
    // The missing byte is the last one of IEND's checksum.
    QTest::newRow("a chunk longer than the bytes left") << pngFile({header, pixels, end}).chopped(1) << notPng;
    // The four bytes of a PNG chunk type have to be ASCII letters.
    QTest::newRow("a chunk type that is no name")
        << pngFile({header, pngChunk("ID\x01T", QByteArray(4, 'x')), pixels, end}) << notPng;
}

void tst_ArchivePictures::readerRefuses()
{
    QFETCH(QByteArray, png);
    QFETCH(QString, detail);
    try {
        read(archiveShowing(png));
        QFAIL("the reader took it");
    } catch (const ArchiveError &e) {
        // Damaged is kept apart from the other refusals, such as TooLarge. The enum is compared as
        // a number so that a failure prints its values.
        QCOMPARE(int(e.refusal()), int(Refusal::Damaged));
        QCOMPARE(e.message(), QStringLiteral("O arquivo de relatório \"teste.raf\" está danificado: %1.").arg(detail));
    }
}

void tst_ArchivePictures::aPictureIsReadWithoutWhatIsNotItsPixels()
{
    // Texts (one of them 8 MB inflated), a colour profile, a resolution and a
    // chunk of somebody's own: all of it is dropped unread, as an earlier
    // writer's resolution chunk is, and the pixels stay.
    QByteArray key("Comment\0\0", 9);
    const QByteArray chunks[]
        = {pngChunk("tEXt", QByteArray("Title\0texto", 11)), pngChunk("zTXt", key + zlibOf(QByteArray(8 << 20, 'a'))),
            pngChunk("iTXt", QByteArray("Author\0\0\0\0\0autor", 17)),
            pngChunk("iCCP", QByteArray("perfil\0\0", 8) + zlibOf(QByteArray(1 << 20, 'b'))),
            pngChunk("pHYs", QByteArray("\0\0\x0e\xc4\0\0\x0e\xc4\1", 9)), pngChunk("prVt", QByteArray(100, 'p'))};
    QByteArrayList all {pngHeader(4, 4)};
    for (const QByteArray &c : chunks)
        all << c;
    all << pngChunk("IDAT", zlibOf(rgbaRows(4, 4, 0x1f5a9eff))) << pngChunk("IEND", {});

    const QImage image = pictureOf(read(archiveShowing(pngFile(all))));
    QCOMPARE(image.size(), kSize);
    // Had the texts or the profile reached the decoder, the picture would come back with text keys
    // and a colour space.
    QVERIFY2(image.textKeys().isEmpty(), qPrintable(image.textKeys().join(QLatin1Char(' '))));
    QVERIFY(!image.colorSpace().isValid());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(image.pixel(x, y), qRgba(0x1f, 0x5a, 0x9e, 0xff));
}

void tst_ArchivePictures::aPictureIsStoredWithItsPixelsOnly_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QImage>("expected"); // what reopens, as ARGB32

    // The description is set on a copy of the plain pattern, and the expected picture is the
    // pattern without it. 11811 dots per metre are 300 dots per inch.
    QImage described = patterned(40, 30);
    described.setText(QStringLiteral("Comment"), QString(100000, QLatin1Char('c')));
    described.setColorSpace(QColorSpace::SRgb);
    described.setDotsPerMeterX(11811);
    described.setDotsPerMeterY(11811);
    QTest::newRow("with texts, a colour profile and a resolution") << described << patterned(40, 30);
    QImage indexed = patterned(40, 30, QImage::Format_Indexed8);
    // A transparent palette entry needs a tRNS chunk beside PLTE. It is set before the expected
    // picture is made from the same palette.
    indexed.setColor(0, qRgba(0, 0, 0, 0));
    QTest::newRow("a palette with a transparent colour") << indexed << indexed.convertToFormat(QImage::Format_ARGB32);
    // 41 pixels are five full bytes and one bit, so the last byte of each row is mostly padding,
    // which must not come back as pixels.
    const QImage mono = patterned(41, 30, QImage::Format_Mono);
    QTest::newRow("one bit a pixel") << mono << mono.convertToFormat(QImage::Format_ARGB32);
    const QImage grey = patterned(40, 30, QImage::Format_Grayscale8);
    QTest::newRow("grey") << grey << grey.convertToFormat(QImage::Format_ARGB32);
    // 16-bit samples are stored as 8: what a printed page shows of them.
    const QImage deep = patterned(40, 30, QImage::Format_RGBA64);
    QTest::newRow("16-bit samples") << deep << deep.convertToFormat(QImage::Format_ARGB32);
    const QImage tenBits = patterned(40, 30, QImage::Format_A2RGB30_Premultiplied);
    QTest::newRow("10-bit samples") << tenBits << tenBits.convertToFormat(QImage::Format_ARGB32);
    // The expected picture is cut to 8-bit grey first and only then widened to ARGB32, so the
    // samples lose their precision as grey.
    const QImage deepGrey = patterned(40, 30, QImage::Format_Grayscale16);
    QTest::newRow("16-bit grey")
        << deepGrey << deepGrey.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
}

void tst_ArchivePictures::aPictureIsStoredWithItsPixelsOnly()
{
    QFETCH(QImage, image);
    QFETCH(QImage, expected);
    const QByteArray bytes = archiveOf(image);
    // The chunk types that carry pixels or are needed to show them. IHDR must come first; the
    // others are checked for being allowed, not for their order.
    const QByteArrayList allowed {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
    const QByteArrayList types = chunkTypes(storedPng(bytes));
    QCOMPARE(types.first(), QByteArray("IHDR"));
    for (const QByteArray &type : types)
        QVERIFY2(allowed.contains(type), type.constData());
    // The format that comes back depends on how the PNG was stored, so both sides are compared as
    // ARGB32.
    QCOMPARE(pictureOf(read(bytes)).convertToFormat(QImage::Format_ARGB32), expected);
}

void tst_ArchivePictures::theLargestPictureReopensAndOneMoreIsRefused_data()
{
    QTest::addColumn<QSize>("largest");
    QTest::addColumn<QSize>("tooLarge");
    QTest::addColumn<QString>("limit");

    const Limits limits;
    const int square = 4096;
    // Keeps the literal in step with the default limit: 4096 × 4096 = 16777216. If the limit
    // changes, this fails before a row is made.
    QCOMPARE(qint64(square) * square, limits.imagePixels);
    // One row more gives 4096 × 4097 = 16781312 pixels, with both sides far below the side limit,
    // so the total is what refuses it.
    QTest::newRow("every pixel in one square") << QSize(square, square) << QSize(square, square + 1)
                                               << QStringLiteral("imagens de mais de 16777216 pontos ao todo");
    // 16777216 / 20000 is 838 in whole numbers. One column more gives 20001 × 838 = 16760838
    // pixels, still within the total, so only the side limit is passed.
    const QSize longest(limits.imageSide, int(limits.imagePixels / limits.imageSide));
    QTest::newRow("the longest side") << longest << longest + QSize(1, 0)
                                      << QStringLiteral("%1 × %2 pontos, acima de 20000 pontos de lado")
                                             .arg(longest.width() + 1)
                                             .arg(longest.height());
}

void tst_ArchivePictures::theLargestPictureReopensAndOneMoreIsRefused()
{
    QFETCH(QSize, largest);
    QFETCH(QSize, tooLarge);
    QFETCH(QString, limit);

    // Some 64 MiB in ARGB32, which makes this the heaviest test here.
    const QImage image = patterned(largest.width(), largest.height());
    const QImage back = pictureOf(read(archiveOf(image)));
    QCOMPARE(back.size(), largest);
    QVERIFY(back.convertToFormat(QImage::Format_ARGB32) == image);

    try {
        archiveOf(patterned(tooLarge.width(), tooLarge.height()));
        QFAIL("the writer took it");
    } catch (const r11::Error &e) {
        QVERIFY2(e.message().contains(limit), qPrintable(e.message()));
    }
    // The reader says the same before it decodes a byte of the picture.
    try {
        // The PNG has no pixel data and a 4 × 4 header, so it would be refused as damaged if it
        // were looked at. TooLarge shows that the declared size is checked first.
        read(archiveShowing(pngFile({pngHeader(4, 4)}), tooLarge));
        QFAIL("the reader took it");
    } catch (const ArchiveError &e) {
        QCOMPARE(int(e.refusal()), int(Refusal::TooLarge));
        QVERIFY2(e.message().contains(limit), qPrintable(e.message()));
    }
}

// As the class is defined in this .cpp file, its moc output is included after it; without that the
// program would not link.
QTEST_MAIN(tst_ArchivePictures)
#include "tst_archive_pictures.moc"

// The reader on files that are not what they should be: each row a file (cut,
// flipped, made up) and the refusal with its message. None of them may crash,
// hang or make the reader allocate what the file merely declares.
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "archive/bytes.h"
#include "rawarchive.h"
#include "samplepages.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

using namespace r11::archive;
using namespace archivetest;

// Checks that the archive reader turns bad input down with the right refusal and message. One
// well-formed archive is written in memory, then cut, flipped or joined with foreign chunks, while
// hand-framed chunks cover contradictions between header and data. The results run through
// readArchive as table rows, and the ArchiveError it throws is compared by kind and by text. The
// other tests read the intact archive, feed the reader a sequential device and hand it paths that
// are not regular files. Limits and Refusal are declared as metatypes because the rows carry them
// as columns.
Q_DECLARE_METATYPE(r11::archive::Limits)
Q_DECLARE_METATYPE(r11::archive::Refusal)

namespace {

// The name readArchive puts into its messages. expectedStart spells the same name out in its
// texts, so the two must change together.
const QString kName = QStringLiteral("teste.raf");

// With two sample pages the result holds eleven chunks, numbered 0 to 10; refusals_data relies on
// that layout when it looks for chunks 8 and 10.
QByteArray goodArchive(int pages = 2)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ArchiveWriter writer(buffer, QStringLiteral("Report"));
    for (const auto &page : archivetest::samplePages(pages))
        writer.add(page);
    writer.finish();
    return bytes;
}

// A chunk whose header says what the test wants, with a checksum that matches it.
QByteArray framed(Tag tag, quint32 rawSize, const QByteArray &stored, quint32 storedSize)
{
    // The order is tag, raw size, stored size, checksum, data. storedSize is passed apart from
    // stored so that a header can claim bytes that do not follow. The checksum has to match, or
    // the reader would stop there and the check under test would never run.
    ByteWriter header;
    header.u32(quint32(tag));
    header.u32(rawSize);
    header.u32(storedSize);
    ByteWriter chunk;
    chunk.raw(header.bytes());
    chunk.u32(crc32(header.bytes(), stored));
    chunk.raw(stored);
    return chunk.bytes();
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return png;
}

// Offset of the n-th chunk (0: the document chunk) of a well-formed archive.
qsizetype chunkAt(const QByteArray &bytes, int n)
{
    // The first chunk follows the 12-byte file header: 8 bytes of magic and 4 of version.
    qsizetype at = 12;
    // Each step skips one header and the stored bytes it announces; that size sits at offset 8,
    // after the tag and the raw size. The archive must hold at least n chunks, since nothing here
    // stops at the end of the bytes.
    for (int i = 0; i < n; ++i)
        at += kChunkHeaderSize + qFromLittleEndian<quint32>(bytes.constData() + at + 8);
    return at;
}

// Takes the array by value, so the write changes a copy and the good archive stays intact for the
// following rows. Exactly one bit changes: 0x10 becomes 0x30, for example.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x20);
    return bytes;
}

// The part of the message that depends on the refusal alone. The first three texts are whole
// sentences, with versions 0 and 2 of the matching rows written in; those for truncated, damaged
// and too large stop where the detail of the row follows.
QString expectedStart(Refusal refusal)
{
    switch (refusal) {
    case Refusal::NotAnArchive: return QStringLiteral("O arquivo \"teste.raf\" não é um arquivo de relatório (.raf).");
    case Refusal::UnknownVersion:
        return QStringLiteral("O arquivo de relatório \"teste.raf\" tem uma versão desconhecida do formato (0).");
    case Refusal::NewerVersion:
        return QStringLiteral("O arquivo de relatório \"teste.raf\" foi gravado na versão 2 do formato, mais nova que "
                              "a versão 1 que este programa lê.");
    case Refusal::Truncated: return QStringLiteral("O arquivo de relatório \"teste.raf\" está incompleto: ");
    case Refusal::Damaged: return QStringLiteral("O arquivo de relatório \"teste.raf\" está danificado: ");
    case Refusal::TooLarge: return QStringLiteral("O arquivo de relatório \"teste.raf\" declara um tamanho absurdo (");
    case Refusal::Unreadable: return QStringLiteral("Não foi possível abrir o arquivo de relatório");
    }
    return {};
}

// Bytes that read like a pipe: no size, no seeking, a few bytes at a time.
class Stream : public QIODevice {
public:
    // Keeps its own QByteArray, so a temporary such as the cut archive further down can be passed.
    explicit Stream(const QByteArray &bytes) : bytes_(bytes) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // At most 7 bytes come per call, so one call can't deliver the 12-byte file header; a
        // reader that took a short read for the end of the data would fail here. Once everything
        // is handed out, n is 0 and nothing is copied.
        const qint64 n = std::min<qint64>({maxSize, 7, bytes_.size() - at_});
        std::memcpy(data, bytes_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 at_ = 0;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class tst_ArchiveRefusals : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void aWellFormedArchiveIsRead();
    void aStreamIsReadAndItsEndChecked();
    void whatIsNoRegularFileIsUnreadable_data();
    void whatIsNoRegularFileIsUnreadable();
};

void tst_ArchiveRefusals::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("detail");

    const QByteArray good = goodArchive();
    // These are the default limits, not the absence of limits: the rows with 4 GiB sizes and 2^31
    // items are refused under them.
    const Limits none;
    const qsizetype firstPage = chunkAt(good, 8); // DOC, IMAG, 6 × FONT, then the first PAGE
    // Stops the table when the sample pages no longer give this chunk order; otherwise the offsets
    // below would hit another chunk and the rows would test something else.
    QCOMPARE(good.mid(firstPage, 4), QByteArray("PAGE"));
    const qsizetype endAt = chunkAt(good, 10);
    QCOMPARE(good.mid(endAt, 4), QByteArray("END "));
    // The item count is given apart from the items written, so the two can disagree. The font
    // chunk comes along so that text items can refer to font 0.
    const auto page = [](quint32 count, const std::function<void(ByteWriter &)> &items) {
        return withPage(pageBody(count, items), fontChunk());
    };
    const auto box = [](ByteWriter &w) {
        w.u8(quint8(ItemKind::Box));
        rect(w);
        w.u8(1);
    };

    // No bytes at all means not an archive, whereas a file that stops within a correct magic
    // counts as truncated, as the cut rows below show.
    QTest::newRow("empty file") << QByteArray() << none << Refusal::NotAnArchive << QString();
    QTest::newRow("a PDF") << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj") << none << Refusal::NotAnArchive
                           << QString();
    QTest::newRow("magic in lower case") << QByteArray("r11raf\r\n\1\0\0\0") << none << Refusal::NotAnArchive
                                         << QString();
    // The magic contains CR LF, so a transfer that rewrites line ends breaks it and shows up at
    // once.
    QTest::newRow("line ends changed on the way")
        << QByteArray("R11RAF\n\1\0\0\0") << none << Refusal::NotAnArchive << QString();
    // Only the 12-byte file header is replaced; the chunks behind it stay good, so the version is
    // the sole reason to refuse.
    QTest::newRow("version 0") << QByteArray(fileHeader(0) + good.mid(12)) << none << Refusal::UnknownVersion
                               << QString();
    QTest::newRow("newer version") << QByteArray(fileHeader(2) + good.mid(12)) << none << Refusal::NewerVersion
                                   << QString();

    QTest::newRow("cut in the magic") << good.left(5) << none << Refusal::Truncated << QStringLiteral("cortado");
    QTest::newRow("cut in the version") << good.left(10) << none << Refusal::Truncated << QStringLiteral("cortado");
    // 20 bytes are the file header and the first 8 bytes of the document chunk's header.
    QTest::newRow("cut in a chunk header") << good.left(20) << none << Refusal::Truncated << QStringLiteral("cortado");
    QTest::newRow("cut inside a page") << good.left(firstPage + 40) << none << Refusal::Truncated
                                       << QStringLiteral("cortado");
    // The cut falls exactly between two chunks, so no read comes up short inside one; only the
    // absent end chunk gives it away.
    QTest::newRow("without its end") << good.left(endAt) << none << Refusal::Truncated
                                     << QStringLiteral("terminou antes do fim do relatório");

    QTest::newRow("a flipped byte in a page") << flipped(good, firstPage + 30) << none << Refusal::Damaged
                                              << QStringLiteral("a soma de verificação de um bloco não confere");
    // Offset 4 is the lowest byte of the raw size, which therefore changes by just 32. The size
    // stays plausible, and it takes a checksum that covers the header to notice.
    QTest::newRow("a changed size in a chunk header") << flipped(good,
        firstPage + 4) << none << Refusal::Damaged << QStringLiteral("a soma de verificação de um bloco não confere");
    // The checksum fills bytes 12 to 15 of the chunk header, so the sizes and the data are
    // untouched here.
    QTest::newRow("a flipped checksum") << flipped(good, firstPage + 13) << none << Refusal::Damaged
                                        << QStringLiteral("a soma de verificação de um bloco não confere");
    // 100 bytes out of 20 is a believable ratio and the checksum fits, so the reader gets as far
    // as inflating and must fail there.
    QTest::newRow("compressed data that lies, checksum right")
        << QByteArray(fileHeader() + documentChunk() + framed(Tag::Page, 100, QByteArray(20, 'x'), 20)) << none
        << Refusal::Damaged << QStringLiteral("os dados compactados de um bloco são inválidos");
    // Valid compressed data for 64 bytes, without its chunk header. Framed again with a raw size
    // of 65, it inflates cleanly but ends one byte short.
    const QByteArray zeros = encodeChunk(Tag::Page, QByteArray(64, '\0')).mid(kChunkHeaderSize);
    QTest::newRow("inflating to less than declared")
        << QByteArray(fileHeader() + documentChunk() + framed(Tag::Page, 65, zeros, quint32(zeros.size()))) << none
        << Refusal::Damaged << QStringLiteral("os dados compactados de um bloco são inválidos");
    // Deflate gives at most about 1032 bytes for each stored one, so 20 bytes can't become 60 MiB.
    // The reader must see this from the header, before it allocates the declared size.
    QTest::newRow("a chunk inflating beyond what deflate can")
        << QByteArray(fileHeader() + documentChunk() + framed(Tag::Page, 60u << 20, QByteArray(20, 'x'), 20)) << none
        << Refusal::Damaged << QStringLiteral("mais do que os seus dados compactados podem dar");
    // The chunk is empty and its checksum fits, which leaves the tag as the only thing wrong.
    QTest::newRow("an unknown chunk") << QByteArray(fileHeader() + documentChunk() + framed(Tag(0x454b4146), 0, {}, 0))
                                      << none << Refusal::Damaged << QStringLiteral("bloco de tipo desconhecido");
    QTest::newRow("a page before the document")
        << QByteArray(fileHeader() + encodeChunk(Tag::Page, pageBody(0, [](ByteWriter &) {})) + endChunk(1)) << none
        << Refusal::Damaged << QStringLiteral("falta o cabeçalho do relatório");
    QTest::newRow("two documents") << QByteArray(fileHeader() + documentChunk() + documentChunk() + endChunk(0)) << none
                                   << Refusal::Damaged << QStringLiteral("aparece duas vezes");
    // The extra chunk is itself well formed and would also be a second document, but whatever
    // follows the end is refused as trailing data.
    QTest::newRow("data after the end") << QByteArray(good + documentChunk()) << none << Refusal::Damaged
                                        << QStringLiteral("há dados depois do fim");
    // The end chunk is swapped for one that counts 3 pages where the file has 2; the counts of 6
    // fonts and 1 image are right.
    QTest::newRow("an end that counts other pages")
        << QByteArray(good.left(endAt) + endChunk(3, 6, 1)) << none << Refusal::Damaged
        << QStringLiteral("faltam páginas, fontes ou imagens");
    // 1000 items are within the limit, so this is damage: the bytes of a single box can't hold
    // them.
    QTest::newRow("a page declaring more items than it holds")
        << page(1000, box) << none << Refusal::Damaged << QStringLiteral("mais itens do que traz");
    QTest::newRow("a page with bytes left over")
        << page(0, box) << none << Refusal::Damaged << QStringLiteral("dados a mais");
    // The text announces a length of 100, but only 30 bytes follow, so reading it would run past
    // the page body.
    QTest::newRow("a page ending inside an item") << page(1, [](ByteWriter &w) {
        w.u8(quint8(ItemKind::Text));
        rect(w);
        w.u16(0);
        w.u8(0);
        w.u32(0xff000000);
        w.u32(100);
        for (int i = 0; i < 30; ++i)
            w.u8(0x41);
    }) << none << Refusal::Damaged << QStringLiteral("termina antes dos seus dados");
    QTest::newRow("an item of unknown kind") << page(1, [](ByteWriter &w) {
        w.u8(9);
        rect(w);
        w.u8(0);
    }) << none << Refusal::Damaged << QStringLiteral("item de tipo desconhecido");
    QTest::newRow("a coordinate that is not a number") << page(1, [](ByteWriter &w) {
        w.u8(quint8(ItemKind::Box));
        rect(w, std::nan(""));
        w.u8(1);
    }) << none << Refusal::Damaged << QStringLiteral("um número fora da página");
    // The rectangle is valid here; the width comes after it and needs a check of its own.
    QTest::newRow("an infinite line width") << page(1, [](ByteWriter &w) {
        w.u8(quint8(ItemKind::Line));
        rect(w);
        w.f64(INFINITY);
    }) << none << Refusal::Damaged << QStringLiteral("um número fora da página");
    // This number is finite, so testing for NaN and infinity is not enough: coordinates need a
    // range as well.
    QTest::newRow("a coordinate of 1e300 mm") << page(1, [](ByteWriter &w) {
        w.u8(quint8(ItemKind::Box));
        rect(w, 10, 1e300);
        w.u8(1);
    }) << none << Refusal::Damaged << QStringLiteral("um número fora da página");
    QTest::newRow("a page of no size") << withPage([] {
        ByteWriter w;
        w.u32(1);
        w.f64(0);
        w.f64(297);
        w.u32(0);
        return w.bytes();
    }()) << none << Refusal::Damaged << QStringLiteral("uma página não tem tamanho");
    // No font chunk is passed this time, so font 0 is unknown although the item itself is
    // complete.
    QTest::newRow("a text in a font never defined") << withPage(pageBody(1, [](ByteWriter &w) {
        w.u8(quint8(ItemKind::Text));
        rect(w);
        w.u16(0);
        w.u8(0);
        w.u32(0xff000000);
        w.string(QStringLiteral("x"));
    })) << none << Refusal::Damaged << QStringLiteral("fonte que não foi definida");
    QTest::newRow("a picture never defined") << page(1, [](ByteWriter &w) {
        w.u8(quint8(ItemKind::Image));
        rect(w);
        w.u32(0);
    }) << none << Refusal::Damaged << QStringLiteral("imagem que não foi definida");
    QTest::newRow("a picture of another size than declared")
        << withPage(pageBody(0, [](ByteWriter &) {}), imageChunk(10, 10, pngOf(archivetest::sampleLogo()))) << none
        << Refusal::Damaged << QStringLiteral("uma imagem não confere com o seu tamanho");
    // A BMP is a picture that QImage can load, so the format must be checked and not merely
    // whether decoding works.
    QTest::newRow("a picture that is no PNG") << withPage(pageBody(0, [](ByteWriter &) {}), imageChunk(96, 32, [] {
        QByteArray bmp;
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        archivetest::sampleLogo().save(&b, "BMP");
        return bmp;
    }())) << none << Refusal::Damaged << QStringLiteral("uma imagem não é um PNG válido");
    QTest::newRow("a font of a negative size") << withPage(pageBody(0, [](ByteWriter &) {}), [] {
        ByteWriter w;
        w.string(QStringLiteral("Arial"));
        w.f64(-8);
        w.u8(0);
        return encodeChunk(Tag::Font, w.bytes());
    }()) << none << Refusal::Damaged << QStringLiteral("uma fonte tem tamanho inválido");

    // This header also breaks the deflate ratio, yet the expected refusal is TooLarge: the size
    // limit has to be tested before the ratio.
    QTest::newRow("a chunk declaring 4 GiB")
        << QByteArray(fileHeader() + documentChunk() + framed(Tag::Page, 0xffffffffu, QByteArray(20, 'x'), 20)) << none
        << Refusal::TooLarge << QStringLiteral("um bloco de 4294967295 bytes");
    QTest::newRow("a chunk storing 4 GiB")
        << QByteArray(fileHeader() + documentChunk() + framed(Tag::Page, 100, {}, 0xffffffffu)) << none
        << Refusal::TooLarge << QStringLiteral("um bloco de 4294967295 bytes");
    // The count also exceeds what the bytes can hold, as in the row with 1000 items; TooLarge is
    // expected because the limit comes first.
    QTest::newRow("a page of 2^31 items")
        << page(0x80000000u, box) << none << Refusal::TooLarge << QStringLiteral("uma página de 2147483648 itens");
    QTest::newRow("a text of 4 G characters") << page(1, [](ByteWriter &w) {
        w.u8(quint8(ItemKind::Text));
        rect(w);
        w.u16(0);
        w.u8(0);
        w.u32(0xff000000);
        w.u32(0xfffffff0u);
    }) << none << Refusal::TooLarge << QStringLiteral("um texto de mais de 1048576 caracteres");
    // One million is below the 1048576 allowed for a text item, so the row shows that font names
    // have their own limit of 256.
    QTest::newRow("a font name of a million characters") << withPage(pageBody(0, [](ByteWriter &) {}), [] {
        ByteWriter w;
        w.u32(1000000);
        w.u32(0);
        return encodeChunk(Tag::Font, w.bytes());
    }()) << none << Refusal::TooLarge << QStringLiteral("um texto de mais de 256 caracteres");
    // The PNG behind it is the small logo, so the refusal must come from the declared sides, ahead
    // of any comparison with the real picture.
    QTest::newRow("a picture of 100000 × 100000")
        << withPage(pageBody(0, [](ByteWriter &) {}), imageChunk(100000, 100000, pngOf(archivetest::sampleLogo())))
        << none << Refusal::TooLarge
        << QStringLiteral("uma imagem de 100000 × 100000 pontos, acima de 20000 pontos de lado");

    // From here on the file is good and a single limit is lowered below what it contains: 1 page
    // allowed where it has 2, and later 2 fonts where it has 6.
    Limits pages;
    pages.pages = 1;
    QTest::newRow("more pages than the reader takes")
        << good << pages << Refusal::TooLarge << QStringLiteral("mais de 1 páginas");
    Limits total;
    total.totalBytes = 500;
    QTest::newRow("more bytes than the reader takes")
        << good << total << Refusal::TooLarge << QStringLiteral("mais de 500 bytes de páginas");
    Limits fonts;
    fonts.fonts = 2;
    QTest::newRow("more fonts than the reader takes")
        << good << fonts << Refusal::TooLarge << QStringLiteral("mais de 2 fontes");
    Limits chunk;
    chunk.chunkBytes = 100;
    QTest::newRow("a chunk above the reader's limit")
        << good << chunk << Refusal::TooLarge << QStringLiteral("um bloco de ");
    // What the reader builds, counted over all pages: each page is small, two are too many.
    Limits items;
    items.items = 20;
    QTest::newRow("more items in all than the reader takes")
        << good << items << Refusal::TooLarge << QStringLiteral("(mais de 20 itens em todas as páginas)");
    Limits text;
    text.textUnits = 100;
    QTest::newRow("more text in all than the reader takes")
        << good << text << Refusal::TooLarge << QStringLiteral("(mais de 100 caracteres de texto em todas as páginas)");
    Limits pixels;
    // One less than the pixels of a 96 × 32 picture: 3072 - 1 gives the 3071 in the message.
    pixels.imagePixels = 96 * 32 - 1;
    QTest::newRow("more picture than the reader takes")
        << good << pixels << Refusal::TooLarge << QStringLiteral("(imagens de mais de 3071 pontos ao todo)");
}

void tst_ArchiveRefusals::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Limits, limits);
    QFETCH(Refusal, refusal);
    QFETCH(QString, detail);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        readArchive(buffer, kName, limits);
        QFAIL("the reader took it");
    } catch (const ArchiveError &e) {
        // The text is checked before the kind, so a failing row prints the message the reader
        // gave. Rows without a detail pass the second check with any message and rest on the start
        // alone.
        QVERIFY2(e.message().startsWith(expectedStart(refusal)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(detail), qPrintable(e.message()));
        QCOMPARE(int(e.refusal()), int(refusal));
    }
}

void tst_ArchiveRefusals::aWellFormedArchiveIsRead()
{
    // The rows above start from this archive: it must itself be fine.
    QByteArray bytes = goodArchive();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QCOMPARE(readArchive(buffer, kName).pages.size(), size_t(2));
}

void tst_ArchiveRefusals::aStreamIsReadAndItsEndChecked()
{
    const QByteArray whole = goodArchive(3);
    Stream stream(whole);
    QCOMPARE(readArchive(stream, kName).pages.size(), size_t(3));

    // A sequential device can't tell its size in advance, so the missing 30 bytes show only when
    // the data runs out.
    Stream cutStream(whole.left(whole.size() - 30));
    try {
        readArchive(cutStream, kName);
        QFAIL("the reader took it");
    } catch (const ArchiveError &e) {
        QCOMPARE(int(e.refusal()), int(Refusal::Truncated));
    }
}

void tst_ArchiveRefusals::whatIsNoRegularFileIsUnreadable_data()
{
    QTest::addColumn<QString>("name"); // in a fresh folder: "" the folder itself
    QTest::addColumn<QString>("why");
    QTest::newRow("a missing file") << "nada.raf"
                                    << "ele não existe";
    QTest::newRow("a folder") << ""
                              << "ele não é um arquivo comum: é uma pasta";
    // Opened for reading, a FIFO without a writer would block for ever.
    QTest::newRow("a FIFO without a writer") << "fifo.raf"
                                             << "ele não é um arquivo comum: é um FIFO (pipe nomeado)";
    // Reading it yields zeros without end, so it must be refused by its file type and not by its
    // content.
    QTest::newRow("a device") << "/dev/zero"
                              << "ele não é um arquivo comum: é um dispositivo";
}

void tst_ArchiveRefusals::whatIsNoRegularFileIsUnreadable()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    QTemporaryDir dir;
    // The FIFO is created for every row, though just one opens it. The other rows leave it unused,
    // and the temporary folder removes it afterwards.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.raf"))).constData(), 0600) == 0);
    // An empty name becomes the folder itself, a name with a leading slash stays as it is, and
    // others are looked up in the folder: nada.raf is never created there.
    const QString path = name.isEmpty() ? dir.path() : name.startsWith(u'/') ? name : dir.filePath(name);
    try {
        readArchive(path);
        QFAIL(qPrintable(path));
    } catch (const ArchiveError &e) {
        QCOMPARE(int(e.refusal()), int(Refusal::Unreadable));
        // Here the whole message is compared. Both values go into one arg call, so a percent sign
        // with a digit in the path would not be taken for a placeholder.
        QCOMPARE(
            e.message(), QStringLiteral("Não foi possível abrir o arquivo de relatório \"%1\": %2.").arg(path, why));
    }
}

QTEST_MAIN(tst_ArchiveRefusals)
#include "tst_archive_refusals.moc"

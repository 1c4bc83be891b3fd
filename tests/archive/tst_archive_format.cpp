// The archive keeps pages exactly: every item comes back with its kind, place,
// font, colour and text; a picture printed on every page is stored once; the
// pages are compressed; a file is written whole or not at all, and the writer
// refuses what no reader would take.
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "banding/fontcache.h"
#include "samplepages.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>

using namespace r11::archive;
using namespace r11::banding;

// Lets a test table hold a Limits value, which addColumn and QFETCH pass through the metatype
// system. The macro has to stand outside every namespace, with the type's full name.
Q_DECLARE_METATYPE(r11::archive::Limits)

namespace {

// Runs the pages through an ArchiveWriter into memory: one add for each page, in order, then
// finish. The bytes are taken only after finish. An exception of the writer goes on to the caller.
QByteArray archiveOf(const std::vector<Page> &pages, const QString &title = QStringLiteral("Report"))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ArchiveWriter writer(buffer, title);
    for (const Page &page : pages)
        writer.add(page);
    writer.finish();
    return bytes;
}

Archive read(const QByteArray &bytes)
{
    // QBuffer wants a byte array it may change, so it gets a copy of the const argument.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // The name is only a label for the reader's messages; the bytes come from the buffer.
    return readArchive(buffer, QStringLiteral("teste.raf"));
}

// What a chunk header declares: the size of the body before compression and the number of bytes
// that follow the header in the file.
struct ChunkInfo {
    QByteArray tag;
    quint32 rawSize;
    quint32 storedSize;
};

// The chunk headers of a well-formed archive, in file order.
QList<ChunkInfo> chunksOf(const QByteArray &bytes)
{
    QList<ChunkInfo> chunks;
    // The file header takes the first 12 bytes. A chunk header then has its tag at offset 0, the
    // raw size at 4 and the stored size at 8, both little-endian.
    qsizetype at = 12;
    while (at + kChunkHeaderSize <= bytes.size()) {
        const ChunkInfo c {bytes.mid(at, 4), qFromLittleEndian<quint32>(bytes.constData() + at + 4),
            qFromLittleEndian<quint32>(bytes.constData() + at + 8)};
        chunks << c;
        // The step trusts the stored size, which is why the bytes must come from a well-formed
        // archive. The loop ends when less than a chunk header is left.
        at += kChunkHeaderSize + c.storedSize;
    }
    return chunks;
}

// Tags keep their full four bytes, so the short ones end in a space: "DOC " and "END ".
QByteArrayList tagsOf(const QByteArray &bytes)
{
    QByteArrayList tags;
    for (const ChunkInfo &c : chunksOf(bytes))
        tags << c.tag;
    return tags;
}

QString describe(const Primitive &p)
{
    // Names an item for failure messages. A text adds its content, since a page holds several of
    // them; the last branch takes whatever is not a box, line or text, that is, the picture.
    return std::visit(
        [](const auto &item) -> QString {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, BoxPrim>)
                return QStringLiteral("box");
            else if constexpr (std::is_same_v<T, LinePrim>)
                return QStringLiteral("line");
            else if constexpr (std::is_same_v<T, TextPrim>)
                return QStringLiteral("text ") + item.text;
            else
                return QStringLiteral("image");
        },
        p);
}

bool sameImage(const QImage &a, const QImage &b)
{
    // A null picture equals only another null one. This is settled first, so the conversion below
    // always has pixels to work on.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // QImage's == also compares the pixel format, and a picture may come back from its PNG in
    // another one. Converting both sides leaves only the pixels to differ.
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// Exact equality, item by item; the first difference is the failure message.
void comparePages(const std::vector<Page> &actual, const std::vector<Page> &expected)
{
    // The counts are compared before anything is indexed. A failed check leaves this function, so
    // actual[n] and a.items[i] stay in range.
    QCOMPARE(actual.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        const Page &a = actual[n];
        const Page &e = expected[n];
        QCOMPARE(a.number, e.number);
        QCOMPARE(a.size, e.size);
        QCOMPARE(a.items.size(), e.items.size());
        for (size_t i = 0; i < e.items.size(); ++i) {
            // Pages count from 1 and items from 0: "page 1 item 6 (text Carcaças Desclassificadas
            // - pH)". The description is filled in last, so a percent sign in an item's text is
            // not taken for a placeholder.
            const QString what = QStringLiteral("page %1 item %2 (%3)").arg(n + 1).arg(i).arg(describe(e.items[i]));
            // The kinds must agree before the std::get calls below, which would throw on an item
            // of another kind.
            QVERIFY2(a.items[i].index() == e.items[i].index(), qPrintable(what));
            if (const auto *eb = std::get_if<BoxPrim>(&e.items[i])) {
                const auto &ab = std::get<BoxPrim>(a.items[i]);
                QVERIFY2(ab.rect == eb->rect && ab.fill == eb->fill && ab.outline == eb->outline, qPrintable(what));
            } else if (const auto *el = std::get_if<LinePrim>(&e.items[i])) {
                const auto &al = std::get<LinePrim>(a.items[i]);
                QVERIFY2(al.from == el->from && al.to == el->to && al.widthPt == el->widthPt, qPrintable(what));
            } else if (const auto *et = std::get_if<TextPrim>(&e.items[i])) {
                const auto &at = std::get<TextPrim>(a.items[i]);
                QVERIFY2(at.rect == et->rect && at.text == et->text && at.font == et->font && at.align == et->align
                        && at.color == et->color,
                    qPrintable(what));
            } else {
                const auto &ai = std::get<ImagePrim>(a.items[i]);
                const auto &ei = std::get<ImagePrim>(e.items[i]);
                QVERIFY2(ai.rect == ei.rect && sameImage(ai.image, ei.image), qPrintable(what));
            }
        }
    }
}

} // namespace

class tst_ArchiveFormat : public QObject {
    Q_OBJECT
private slots:
    void everyItemComesBackExactly();
    void rectanglesKeepTheirExactNumbers();
    void aPictureOnEveryPageIsStoredOnce();
    void equalPicturesLoadedTwiceAreStoredOnce();
    void fontsAreStoredOncePerSpec();
    void pagesAreCompressed();
    void anEmptyReportIsAnArchiveToo();
    void fileIsWrittenWholeOrNotAtAll();
    // Qt Test calls the _data slot first, then the test of the same name once for each row it
    // made.
    void writerRefusesWhatNoReaderTakes_data();
    void writerRefusesWhatNoReaderTakes();
};

void tst_ArchiveFormat::everyItemComesBackExactly()
{
    const std::vector<Page> pages = archivetest::samplePages(3);
    const Archive archive = read(archiveOf(pages, QStringLiteral("Relatório R11")));
    QCOMPARE(archive.title, QStringLiteral("Relatório R11"));
    comparePages(archive.pages, pages);
}

void tst_ArchiveFormat::rectanglesKeepTheirExactNumbers()
{
    // Numbers that have no short decimal form must not be rounded on the way.
    std::vector<Page> pages(1);
    Page &page = pages[0];
    page.number = 7;
    page.size = QSizeF(210.0000001, 297);
    page.items.reserve(2);
    // nextafter(2.0, 3.0) is the smallest double above 2, and 0.1 + 0.2 is 0.30000000000000004,
    // not 0.3: values that a few printed decimals would lose.
    page.items.emplace_back(BoxPrim {QRectF(1.0 / 3, std::nextafter(2.0, 3.0), 0.1 + 0.2, 1e-9), QColor(), true});
    // 5e-300 would become 0 in a float, and the minus of -0.0 is easily lost in text.
    page.items.emplace_back(LinePrim {QPointF(-0.0, 5e-300), QPointF(99999.5, 3.44 * 17), 0.7499999999});
    const Archive archive = read(archiveOf(pages));
    comparePages(archive.pages, pages);
    const auto &box = std::get<BoxPrim>(archive.pages[0].items[0]);
    QCOMPARE(box.rect.y(), std::nextafter(2.0, 3.0));
    // -0.0 == 0.0 is true, so a comparison cannot see a lost sign; signbit can.
    QVERIFY(std::signbit(std::get<LinePrim>(archive.pages[0].items[1]).from.x()));
}

void tst_ArchiveFormat::aPictureOnEveryPageIsStoredOnce()
{
    const QByteArray bytes = archiveOf(archivetest::samplePages(5));
    // The empty picture, item 5 of each page, adds no IMAG chunk: five logos and five empty
    // pictures give one.
    QCOMPARE(tagsOf(bytes).count("IMAG"), 1);
    QCOMPARE(tagsOf(bytes).count("PAGE"), 5);
    QCOMPARE(tagsOf(bytes).first(), QByteArray("DOC "));
    QCOMPARE(tagsOf(bytes).last(), QByteArray("END "));

    // Read back, the pages share one picture again rather than five copies.
    const Archive archive = read(bytes);
    // Equal cache keys mean that the QImages share the same data, not merely equal pixels.
    const qint64 key = std::get<ImagePrim>(archive.pages[0].items[0]).image.cacheKey();
    for (const Page &page : archive.pages)
        QCOMPARE(std::get<ImagePrim>(page.items[0]).image.cacheKey(), key);
}

void tst_ArchiveFormat::equalPicturesLoadedTwiceAreStoredOnce()
{
    std::vector<Page> pages = archivetest::samplePages(2);
    QImage other = archivetest::sampleLogo();
    std::get<ImagePrim>(pages[1].items[0]).image = other;
    // The two logos must be separate objects. If they shared a cache key, the next check would
    // pass even for a writer that compares keys only and not pixels.
    QVERIFY(other.cacheKey() != std::get<ImagePrim>(pages[0].items[0]).image.cacheKey());
    QCOMPARE(tagsOf(archiveOf(pages)).count("IMAG"), 1);

    // Changing a pixel detaches this copy from the one in the page, so the page needs the changed
    // picture assigned again. One differing pixel is enough for a second IMAG chunk.
    other.setPixelColor(0, 0, Qt::red);
    std::get<ImagePrim>(pages[1].items[0]).image = other;
    const QByteArray bytes = archiveOf(pages);
    QCOMPARE(tagsOf(bytes).count("IMAG"), 2);
    comparePages(read(bytes).pages, pages);
}

void tst_ArchiveFormat::fontsAreStoredOncePerSpec()
{
    // Arial 14 bold, Arial 8 italic, Arial 7, Verdana 9, Arial 10 and the default Arial 8.
    QCOMPARE(tagsOf(archiveOf(archivetest::samplePages(4))).count("FONT"), 6);
}

void tst_ArchiveFormat::pagesAreCompressed()
{
    // Each page has 64 rows of six rules and four texts, 640 items that differ little from row to
    // row.
    const QByteArray bytes = archiveOf({archivetest::rowsPage(64), archivetest::rowsPage(64)});
    qint64 raw = 0;
    qint64 stored = 0;
    for (const ChunkInfo &c : chunksOf(bytes)) {
        if (c.tag == "PAGE") {
            raw += c.rawSize;
            stored += c.storedSize;
        }
    }
    // Shows that PAGE chunks were found at all before their sizes are compared.
    QVERIFY(raw > 0);
    // The stored bytes must be less than half of the raw ones, summed over both pages.
    QVERIFY2(stored * 2 < raw, qPrintable(QStringLiteral("%1 stored for %2 raw").arg(stored).arg(raw)));
}

void tst_ArchiveFormat::anEmptyReportIsAnArchiveToo()
{
    // No add is called here, only finish.
    const Archive archive = read(archiveOf({}, QStringLiteral("Vazio")));
    QCOMPARE(archive.title, QStringLiteral("Vazio"));
    QVERIFY(archive.pages.empty());
}

void tst_ArchiveFormat::fileIsWrittenWholeOrNotAtAll()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ReportArchive.raf"));
    std::vector<Page> pages = archivetest::samplePages(3);
    writeArchive(pages, QStringLiteral("Report"), path);
    // Keeps the bytes of the good archive, to be compared after the failed write to the same path.
    const QByteArray first = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    comparePages(readArchive(path).pages, pages);

    // A page the writer refuses half-way leaves the earlier archive as it was, and nothing beside it.
    std::get<TextPrim>(pages[2].items[6]).rect.setLeft(std::nan(""));
    QVERIFY_THROWS_EXCEPTION(r11::Error, writeArchive(pages, QStringLiteral("Report"), path));
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), first);
    // Hidden files are listed too, so a temporary file left behind would show even with a leading
    // dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("ReportArchive.raf")});

    // A folder that cannot be written says so and leaves nothing.
    QVERIFY_THROWS_EXCEPTION(r11::Error,
        writeArchive(pages, QStringLiteral("Report"), dir.filePath(QStringLiteral("missing/ReportArchive.raf"))));
}

void tst_ArchiveFormat::writerRefusesWhatNoReaderTakes_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<QString>("mention");

    // Each row lowers one limit and leaves the others at their defaults, so the refusal can be
    // traced to that limit. The mention is the part of the message that names it.
    Limits pages;
    pages.pages = 2;
    QTest::newRow("more pages than the limit") << 3 << pages << QStringLiteral("mais de 2 páginas");
    // One sample page already uses six fonts.
    Limits fonts;
    fonts.fonts = 3;
    QTest::newRow("more fonts than the limit") << 1 << fonts << QStringLiteral("mais de 3 fontes");
    // The first text of the page, at 30 characters, is the first one above 10.
    Limits text;
    text.textLength = 10;
    QTest::newRow("a text above the limit") << 1 << text << QStringLiteral("texto de 30 caracteres");
    Limits image;
    image.imageSide = 64;
    QTest::newRow("a picture above the limit") << 1 << image << QStringLiteral("imagem de 96 × 32 pontos");
    Limits perPage;
    perPage.itemsPerPage = 5;
    QTest::newRow("a page with more items than the limit") << 1 << perPage << QStringLiteral("página com 12 itens");
    Limits total;
    total.totalBytes = 1000;
    QTest::newRow("more bytes than the limit") << 3 << total << QStringLiteral("mais de 1000 bytes");
    // One page of 12 items fits; the second brings the total to 24. The count has to run across
    // pages.
    Limits items;
    items.items = 20;
    QTest::newRow("more items in all than the limit")
        << 2 << items << QStringLiteral("mais de 20 itens em todas as páginas");
    // A page has 30 + 21 + 4 + 17 + 1 = 73 UTF-16 units of text, so the first fits and the second
    // reaches 146.
    Limits characters;
    characters.textUnits = 100;
    QTest::newRow("more text in all than the limit")
        << 2 << characters << QStringLiteral("mais de 100 caracteres de texto em todas as páginas");
    // The logo has 96 × 32 = 3072 pixels, just above the limit, while its sides are well within
    // theirs.
    Limits pixels;
    pixels.imagePixels = 3000;
    QTest::newRow("more picture than the limit")
        << 1 << pixels << QStringLiteral("imagens de mais de 3000 pontos ao todo");
}

void tst_ArchiveFormat::writerRefusesWhatNoReaderTakes()
{
    QFETCH(int, pageCount);
    QFETCH(Limits, limits);
    QFETCH(QString, mention);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ArchiveWriter writer(buffer, QStringLiteral("Report"), limits);
    // Both add and finish stand inside the try: the test does not fix which of them refuses, only
    // that one does.
    try {
        for (const Page &page : archivetest::samplePages(pageCount))
            writer.add(page);
        writer.finish();
        QFAIL("the writer took it");
    } catch (const r11::Error &e) {
        // Every refusal opens with the same sentence; the reason follows it.
        QVERIFY2(e.message().startsWith(QStringLiteral("O relatório não cabe num arquivo de relatório: ")),
            qPrintable(e.message()));
        QVERIFY2(e.message().contains(mention), qPrintable(e.message()));
    }
}

// The class is defined in a .cpp file, so its moc output has to be included here, after the class,
// for the program to link.
QTEST_MAIN(tst_ArchiveFormat)
#include "tst_archive_format.moc"

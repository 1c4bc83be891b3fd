// Small archives made to cost the programs that open them: gigabytes of text
// in a 4 × 4 picture, millions of boxes, millions of characters to shape. Each
// goes through the real programs (r11-report --open-raf --pdf, r11-host
// --open-raf) and must be refused with the limit it passed, or read, with the
// program's peak resident memory under the row's bound. One file reaches
// every limit of what the reader builds at once: the bound the format states.
#include "archive/archivereader.h"
#include "archive/picture.h"
#include "rawarchive.h"
#include "support/toolharness.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cmath>

using namespace r11::archive;
using namespace r11::test;
using namespace archivetest;

namespace {

constexpr long kSmallBoundKiB = 256 * 1024; // a program that reads a small file
const long kStatedBoundKiB = long(kReopenMemoryBound / 1024);

// A page chunk holding `items` (whole encoded items), declaring `count`.
QByteArray pageChunk(const QByteArray &items, quint32 count)
{
    return encodeChunk(Tag::Page, pageBody(count, [&items](ByteWriter &w) { w.raw(items); }));
}

QByteArray pictureWithTexts(int texts, qsizetype inflatedEach)
{
    const QByteArray text = zlibOf(QByteArray(inflatedEach, 'a'));
    QByteArrayList chunks {pngHeader(4, 4)};
    for (int i = 0; i < texts; ++i)
        chunks << pngChunk("zTXt", QByteArray("Comment") + QByteArray::number(i) + QByteArray(2, '\0') + text);
    chunks << pngChunk("IDAT", zlibOf(rgbaRows(4, 4))) << pngChunk("IEND", {});
    return fileHeader() + documentChunk() + imageChunk(4, 4, pngFile(chunks)) + pageChunk(imageItem(0), 1)
        + endChunk(1, 0, 1);
}

QByteArray pagesOfBoxes(int pages, quint32 boxes)
{
    const QByteArray page = pageChunk(boxItem().repeated(boxes), boxes);
    return fileHeader() + documentChunk() + page.repeated(pages) + endChunk(quint32(pages));
}

QByteArray pagesOfOneText(int pages, qsizetype characters)
{
    const QByteArray page = pageChunk(textItem(QString(characters, QLatin1Char('x'))), 1);
    return fileHeader() + documentChunk() + fontChunk() + page.repeated(pages) + endChunk(quint32(pages), 1);
}

// Every budget of what the reader builds, reached and not passed: all the
// picture pixels in one picture, every font, every item and every character.
QByteArray everyLimitAtOnce()
{
    const Limits limits;
    const int side = int(std::sqrt(double(limits.imagePixels)));
    QImage picture(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x & 0xff, y & 0xff, (x >> 4) & 0xff, 0xff));
    ByteWriter image;
    image.u32(quint32(side));
    image.u32(quint32(side));
    image.raw(encodePicture(picture));

    QByteArray fonts;
    QByteArray oneInEachFont;
    for (int f = 0; f < limits.fonts; ++f) {
        fonts += fontChunk(f % 2 ? QStringLiteral("Arial") : QStringLiteral("Verdana"), 1 + f * 0.5, quint8(f % 4));
        oneInEachFont += textItem(QStringLiteral("abcdefgh"), quint16(f));
    }
    const qsizetype itemSize = oneInEachFont.size() / limits.fonts;
    const qint64 textsPerPage = limits.items / 2 - 1; // and the picture
    const QByteArray texts = oneInEachFont.repeated(textsPerPage / limits.fonts)
        + oneInEachFont.left((textsPerPage % limits.fonts) * itemSize);
    const QByteArray first = imageItem(0) + texts;
    // The characters left over go in one more text, in place of one of the last page's.
    const qint64 left = limits.textUnits - 2 * textsPerPage * 8;
    const QByteArray last = imageItem(0) + texts.chopped(itemSize) + textItem(QString(8 + left, QLatin1Char('y')));
    return fileHeader() + documentChunk() + encodeChunk(Tag::Image, image.bytes()) + fonts
        + pageChunk(first, quint32(textsPerPage + 1)) + pageChunk(last, quint32(textsPerPage + 1))
        + endChunk(2, quint32(limits.fonts), 1);
}

} // namespace

class tst_ArchiveHostile : public QObject {
    Q_OBJECT
private slots:
    void openedWithinABound_data();
    void openedWithinABound();
};

void tst_ArchiveHostile::openedWithinABound_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // empty: read, and its PDF written
    QTest::addColumn<long>("boundKiB");

    const QByteArray report(R11_REPORT_PROGRAM);
    const QByteArray host(R11_HOST_PROGRAM);
    const QString items = QStringLiteral(
        "O arquivo de relatório \"hostil.raf\" declara um tamanho absurdo (mais de 2000000 itens em todas as páginas) "
        "e foi recusado.");
    const QString text = QStringLiteral("O arquivo de relatório \"hostil.raf\" declara um tamanho absurdo (mais de "
                                        "16777216 caracteres de texto em todas as páginas) e foi recusado.");

    // The texts would take 2 GB in the picture decoder; they are dropped unread.
    const QByteArray texts = pictureWithTexts(50, 7800000);
    QTest::newRow("a picture with 50 texts of 8 MB") << report << texts << 0 << QString() << kSmallBoundKiB;
    // Two pages of a million boxes are read, the third is refused.
    const QByteArray boxes = pagesOfBoxes(7, 1000000);
    QTest::newRow("7 pages of a million boxes") << report << boxes << 1 << items << kStatedBoundKiB;
    QTest::newRow("7 pages of a million boxes, in the preview") << host << boxes << 5 << items << kStatedBoundKiB;
    const QByteArray characters = pagesOfOneText(127, 1000000);
    QTest::newRow("127 pages of a million characters") << report << characters << 1 << text << kSmallBoundKiB;
    QTest::newRow("127 pages of a million characters, in the preview")
        << host << characters << 5 << text << kSmallBoundKiB;
    QTest::newRow("every limit at once") << report << everyLimitAtOnce() << 0 << QString() << kStatedBoundKiB;
}

void tst_ArchiveHostile::openedWithinABound()
{
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, file);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(long, boundKiB);

    Folder folder;
    QVERIFY(folder.isValid());
    QFile raf(folder.filePath(QStringLiteral("hostil.raf")));
    QVERIFY(raf.open(QIODevice::WriteOnly) && raf.write(file) == file.size());
    raf.close();
    const bool toPdf = program == R11_REPORT_PROGRAM;
    QList<QByteArray> arguments {"--open-raf", "hostil.raf"};
    if (toPdf)
        arguments << "--pdf"
                  << "hostil.pdf";

    const Outcome o = run({program, arguments, cleanEnvironment(), QFile::encodeName(folder.path())});
    QVERIFY2(!o.hung, "the run did not end");
    const QString err = QString::fromUtf8(o.err);
    qInfo("peak resident memory %ld KiB", o.peakRssKiB);
    QVERIFY2(o.peakRssKiB < boundKiB,
        qPrintable(QStringLiteral("peak %1 KiB, bound %2 KiB; %3").arg(o.peakRssKiB).arg(boundKiB).arg(err.left(300))));
    QCOMPARE(o.exitCode, exitCode);
    QStringList expected {QStringLiteral("hostil.raf")};
    if (message.isEmpty()) {
        if (toPdf)
            expected << QStringLiteral("hostil.pdf");
    } else {
        QCOMPARE(err.section(QLatin1Char('\n'), 0, 0),
            QString::fromUtf8(program.mid(program.lastIndexOf('/') + 1)) + QStringLiteral(": ") + message);
    }
    expected.sort();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

QTEST_MAIN(tst_ArchiveHostile)
#include "tst_archive_hostile.moc"

// r11-shapingbench KIND COUNT OUT.pdf
// Writes COUNT texts of KIND through our PDF writer, 1,000 to a page, and
// prints on standard error the seconds it took and the peak resident memory:
//   ascii      short ASCII texts, placed without shaping (the peer)
//   scripts    short texts of 8 scripts (Cyrillic, Greek, Arabic, Hebrew,
//              Devanagari, CJK, emoji, Latin with accents), each shaped
//   missing    texts of 8 private-use characters, which no font holds
//   private    one text of COUNT private-use characters
// The archive format's limits (docs/archive-format.md) allow 2,000,000 items
// and 16,777,216 characters; run.sh writes them at those sizes.
#include "pdf/pdfpagewriter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <sys/resource.h>

using namespace r11::banding;

namespace {

const FontSpec kFont {QStringLiteral("Arial"), 8, false, false};

QString textOf(const QString &kind, int i)
{
    static const QStringList scripts {QStringLiteral("Камера %1"), QStringLiteral("Θάλαμος %1"),
        QStringLiteral("غرفة %1"), QStringLiteral("חדר %1"), QStringLiteral("कक्ष %1"), QStringLiteral("中文 %1"),
        QStringLiteral("😀 %1"), QStringLiteral("Câmara %1")};
    if (kind == QLatin1String("scripts"))
        return scripts[i % scripts.size()].arg(i);
    if (kind == QLatin1String("missing")) {
        QString text(8, QChar(0xE000));
        for (int k = 0; k < 8; ++k)
            text[k] = QChar(0xE000 + (i * 8 + k) % 6400);
        return text;
    }
    return QStringLiteral("Camara %1").arg(i);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "uso: r11-shapingbench ascii|scripts|missing|private QUANTIDADE SAIDA.pdf\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    QElapsedTimer timer;
    timer.start();
    r11::pdf::PdfPageWriter writer(QString::fromLocal8Bit(argv[3]), QStringLiteral("bench"), QSizeF(210, 297));
    if (kind == QLatin1String("private")) {
        Page page;
        page.number = 1;
        QString text(count, QChar(0xE000));
        for (int i = 0; i < count; ++i)
            text[i] = QChar(0xE000 + i % 6400);
        page.items.emplace_back(TextPrim {QRectF(10, 10, 190, 5), text, kFont, Align::Left, Qt::black});
        writer.add(page);
    } else {
        constexpr int kPerPage = 1000;
        for (int first = 0, number = 1; first < count; first += kPerPage, ++number) {
            Page page;
            page.number = number;
            for (int i = first; i < std::min(count, first + kPerPage); ++i)
                page.items.emplace_back(TextPrim {QRectF(10 + (i % 4) * 48, 10 + (i % kPerPage) / 4 * 1.1, 46, 1.1),
                    textOf(kind, i), kFont, Align::Left, Qt::black});
            writer.add(page);
        }
    }
    writer.finish();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "%s %d: %.2f s, %ld MiB\n", argv[1], count, timer.elapsed() / 1000.0, usage.ru_maxrss / 1024);
    return 0;
}

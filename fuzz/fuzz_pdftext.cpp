// Our PDF writer on a page of any Unicode texts: each input line is one text,
// its first byte choosing the font (Arial or Verdana, plain, bold or italic),
// the alignment and the width of its box. Letters of any script, ones no font
// holds, lone surrogates and marks: the file must always be written, whole,
// and never crash the writer.
#include "banding/page.h"
#include "pdf/pdfpagewriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

using namespace r11::banding;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QGuiApplication &application()
{
    static int argc = 3;
    static char name[] = "fuzz_pdftext", platform[] = "-platform", offscreen[] = "offscreen";
    static char *argv[] = {name, platform, offscreen, nullptr};
    // Never destroyed: at exit Qt's own statics go first, and the run ends anyway.
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    return *app;
}

// Lines beyond these add nothing a fuzzer could not reach with fewer.
constexpr int kMaxTexts = 24;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Page page;
    page.number = 1;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = input.split('\n');
    for (qsizetype i = 0; i < lines.size() && i < kMaxTexts; ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty())
            continue;
        const uchar choice = uchar(line[0]);
        const FontSpec font {choice & 1 ? QStringLiteral("Verdana") : QStringLiteral("Arial"), 6.0 + (choice >> 4),
            (choice & 2) != 0, (choice & 4) != 0};
        const Align align = (choice & 8) ? Align::Right : ((choice & 16) ? Align::Center : Align::Left);
        const double width = 5 + (choice % 37) * 5;
        const QString text = QString::fromUtf8(line.mid(1));
        page.items.emplace_back(TextPrim {QRectF(10, 10 + 9 * i, width, 8), text, font, align, Qt::black});
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    r11::pdf::PdfPageWriter writer(out, QStringLiteral("fuzz"), QStringLiteral("Report"), QSizeF(210, 297));
    writer.add(page);
    writer.finish();
    check(out.data().startsWith("%PDF-"));
    check(out.data().trimmed().endsWith("%%EOF"));
    return 0;
}

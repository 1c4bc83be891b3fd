// Texts of every script through our PDF writer: the letters a font holds,
// found through the font fallback where the text's own font lacks them, come
// out of the PDF as text; a letter no installed font holds is drawn as the
// font's missing-glyph box. Never a crash, never a failed file. The rows'
// expectations hold on the fonts scripts/install-deps.sh installs (Liberation,
// DejaVu); a row whose "missing" letter some other installed font holds is
// skipped, as its box would then be a real glyph.
#include "pdf/pdfpagewriter.h"
#include "support/pdfwords.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace r11::banding;
using namespace r11::pdf;
using pdfwords::runTool;

namespace {

const FontSpec kChamber {QStringLiteral("Arial"), 12, false, false};

// Two pages, the text on each.
std::vector<Page> pagesOf(const QString &text)
{
    std::vector<Page> pages;
    for (int p = 1; p <= 2; ++p) {
        Page page;
        page.number = p;
        page.items.emplace_back(TextPrim {QRectF(20, 20, 160, 8), text, kChamber, Align::Left, Qt::black});
        pages.push_back(std::move(page));
    }
    return pages;
}

QString pageCount(const QString &pdf)
{
    return runTool(QStringLiteral("pdfinfo"), {pdf})
        .section(QStringLiteral("Pages:"), 1)
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

QString textOfPage(const QString &pdf, int page)
{
    return runTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
            QStringLiteral("-")})
        .simplified();
}

// Inked pixels of the first page, drawn at 300 dpi: a box's thin outline too.
int inkOf(const QString &pdf, const QString &prefix)
{
    runTool(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-singlefile"),
            QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, prefix});
    const QImage image(prefix + QStringLiteral(".pgm"));
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 224;
    return ink;
}

// The letters of a text as a reader's text search sees them: compatibility
// forms folded (a shaped Arabic letter is its presentation form), direction
// marks and blanks left out, in no order (right-to-left runs come out of
// pdftotext in the order they are drawn).
QString lettersOf(const QString &text)
{
    QString letters = text.normalized(QString::NormalizationForm_KC);
    letters.removeIf([](QChar c) { return c.isSpace() || (c >= QChar(0x202A) && c <= QChar(0x202E)); });
    std::sort(letters.begin(), letters.end());
    return letters;
}

// True when some installed font holds the character (fontconfig's answer).
bool someFontHolds(char32_t c)
{
    return !runTool(
        QStringLiteral("fc-list"), {QStringLiteral(":charset=%1").arg(quint32(c), 0, 16), QStringLiteral("family")})
                .trimmed()
                .isEmpty();
}

} // namespace

class tst_PdfScripts : public QObject {
    Q_OBJECT
private slots:
    void everyTextPrints_data();
    void everyTextPrints();
    void aLongTextIsShapedOnce_data();
    void aLongTextIsShapedOnce();
};

void tst_PdfScripts::everyTextPrints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("extracted"); // what pdftotext reads back, in logical order
    QTest::addColumn<QString>("missing"); // the letters no font holds, each drawn as a box
    QTest::newRow("Latin") << QStringLiteral("Câmara Frigorífica nº 3") << QStringLiteral("Câmara Frigorífica nº 3")
                           << QString();
    QTest::newRow("Cyrillic") << QStringLiteral("Камера Ж") << QStringLiteral("Камера Ж") << QString();
    QTest::newRow("Greek") << QStringLiteral("Θάλαμος Ω") << QStringLiteral("Θάλαμος Ω") << QString();
    QTest::newRow("Arabic") << QStringLiteral("غرفة التبريد") << QStringLiteral("غرفة التبريد") << QString();
    QTest::newRow("Hebrew") << QStringLiteral("חדר קירור") << QStringLiteral("חדר קירור") << QString();
    QTest::newRow("Devanagari") << QStringLiteral("Câmara अ") << QStringLiteral("Câmara") << QStringLiteral("अ");
    QTest::newRow("Devanagari word") << QStringLiteral("कक्ष Câmara 4") << QStringLiteral("Câmara 4")
                                     << QStringLiteral("कक्ष");
    QTest::newRow("Tamil") << QStringLiteral("Câmara அ") << QStringLiteral("Câmara") << QStringLiteral("அ");
    QTest::newRow("Khmer") << QStringLiteral("Câmara ក") << QStringLiteral("Câmara") << QStringLiteral("ក");
    QTest::newRow("CJK") << QStringLiteral("Câmara 中文") << QStringLiteral("Câmara") << QStringLiteral("中文");
    QTest::newRow("emoji") << QStringLiteral("Câmara 😀") << QStringLiteral("Câmara 😀") << QString();
    QTest::newRow("private use") << QStringLiteral("Câmara \uE000") << QStringLiteral("Câmara")
                                 << QStringLiteral("\uE000");
    QTest::newRow("no font holds it") << QStringLiteral("Câmara \U0001D2E0") << QStringLiteral("Câmara")
                                      << QStringLiteral("\U0001D2E0");
    QTest::newRow("mixed") << QStringLiteral("Ж अ Ω 中 😀 a") << QStringLiteral("Ж Ω 😀 a") << QStringLiteral("अ中");
}

void tst_PdfScripts::everyTextPrints()
{
    QFETCH(QString, text);
    QFETCH(QString, extracted);
    QFETCH(QString, missing);
    for (const char32_t c : missing.toUcs4())
        if (someFontHolds(c))
            QSKIP(qPrintable(QStringLiteral("an installed font holds U+%1").arg(quint32(c), 4, 16, QLatin1Char('0'))));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scripts.pdf"));
    writePdf(pagesOf(text), pdf, QStringLiteral("Report"), PdfWriterKind::Own);
    QCOMPARE(pageCount(pdf), QStringLiteral("2"));
    QCOMPARE(lettersOf(textOfPage(pdf, 1)), lettersOf(extracted));
    QCOMPARE(lettersOf(textOfPage(pdf, 2)), lettersOf(extracted));
    if (missing.isEmpty())
        return;
    // Each missing letter leaves ink where it stands: the text without them draws less.
    QString held = text;
    for (const QChar c : missing)
        held.remove(c);
    const QString heldPdf = dir.filePath(QStringLiteral("held.pdf"));
    writePdf(pagesOf(held), heldPdf, QStringLiteral("Report"), PdfWriterKind::Own);
    const int withBoxes = inkOf(pdf, dir.filePath(QStringLiteral("with")));
    const int without = inkOf(heldPdf, dir.filePath(QStringLiteral("without")));
    QVERIFY2(withBoxes > without, qPrintable(QStringLiteral("%1 dark pixels, %2 without").arg(withBoxes).arg(without)));
}

// A text is shaped once, its glyphs taken run by run: asked letter by letter,
// each letter searched the whole line and everything placed before it, and
// one text of 60,000 private-use characters took 13 s. The bound is
// generous against a slow machine (these texts take well under 2 s here)
// and far below what the search letter by letter took (minutes at this length).
void tst_PdfScripts::aLongTextIsShapedOnce_data()
{
    QTest::addColumn<QString>("piece"); // repeated up to the length
    QTest::addColumn<QString>("word"); // a word pdftotext reads on the page
    QTest::newRow("private use") << QStringLiteral("Início \uE000\uE001\uE002\uE003 ") << QStringLiteral("Início");
    QTest::newRow("Arabic") << QStringLiteral("Início غرفة التبريد ") << QStringLiteral("Início");
    QTest::newRow("Devanagari") << QStringLiteral("Início कक्ष ") << QStringLiteral("Início");
    QTest::newRow("eight scripts") << QStringLiteral("Início Ж Θ غ ח अ 中 😀 ") << QStringLiteral("Início");
}

void tst_PdfScripts::aLongTextIsShapedOnce()
{
    QFETCH(QString, piece);
    QFETCH(QString, word);
    constexpr qsizetype kLength = 200'000;
    constexpr qint64 kBoundMs = 60'000;
    QString text;
    while (text.size() < kLength)
        text += piece;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QElapsedTimer timer;
    timer.start();
    writePdf(pagesOf(text), pdf, QStringLiteral("Report"), PdfWriterKind::Own);
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed < kBoundMs, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QCOMPARE(pageCount(pdf), QStringLiteral("2"));
    QVERIFY(textOfPage(pdf, 1).contains(word));
    qInfo("%lld ms", elapsed);
}

QTEST_MAIN(tst_PdfScripts)
#include "tst_pdfscripts.moc"

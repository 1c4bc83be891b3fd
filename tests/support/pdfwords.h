#pragma once
// Reading a PDF back with poppler's tools: the words of a page with their
// boxes in millimetres (pdftotext -bbox), and the output of pdfinfo/pdffonts.
#include <QLineF>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace pdfwords {

inline QString runTool(const QString &program, const QStringList &args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        qFatal("%s is missing: install poppler-utils", qPrintable(program));
    QProcess p;
    p.start(path, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Word {
    QString text;
    QRectF mm;
};

inline QList<Word> wordsOf(const QString &pdf, int page)
{
    constexpr double mmPerPt = 25.4 / 72;
    const QString html = runTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
            QString::number(page), pdf, QStringLiteral("-")});
    static const QRegularExpression re(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({text,
            QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * mmPerPt,
                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * mmPerPt)});
    }
    return words;
}

// The lines of pdftotext -bbox that place pages and words, in order: two PDFs
// with equal lists show the same words at the same places. The document's
// metadata is left out (its creation date differs from one writing to the next).
inline QStringList wordBoxLines(const QString &pdf)
{
    QStringList lines = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) {
        return !line.contains(QLatin1String("<word")) && !line.contains(QLatin1String("<page"));
    });
    return lines;
}

// The word with that text nearest to a point, or nullptr.
inline const Word *nearest(const QList<Word> &words, const QString &text, const QPointF &near)
{
    const Word *best = nullptr;
    for (const Word &w : words)
        if (w.text == text
            && (!best || QLineF(w.mm.center(), near).length() < QLineF(best->mm.center(), near).length()))
            best = &w;
    return best;
}

// The embedded flag and name of every font that pdffonts lists.
inline QList<QPair<QString, bool>> fontsOf(const QString &pdf)
{
    QList<QPair<QString, bool>> fonts;
    const QStringList lines = runTool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(2)) {
        const QStringList cols = line.simplified().split(QLatin1Char(' '));
        if (cols.size() >= 7)
            fonts.append({cols.first(), cols.at(cols.size() - 5) == QLatin1String("yes")});
    }
    return fonts;
}

// Every word of every page with its box rounded to a tenth of a millimetre,
// except the emission time, which moves on between two runs of one report.
inline QStringList placedWordsBesidesTheTime(const QString &pdf)
{
    static const QRegularExpression time(QStringLiteral(R"(^\d\d:\d\d(:\d\d)?$)"));
    QStringList out;
    const int pages = runTool(QStringLiteral("pdfinfo"), {pdf})
                          .section(QStringLiteral("Pages:"), 1)
                          .section(QLatin1Char('\n'), 0, 0)
                          .trimmed()
                          .toInt();
    for (int page = 1; page <= pages; ++page)
        for (const Word &w : wordsOf(pdf, page))
            if (!time.match(w.text).hasMatch())
                out << QStringLiteral("%1 %2 %3 %4")
                           .arg(page)
                           .arg(w.mm.left(), 0, 'f', 1)
                           .arg(w.mm.top(), 0, 'f', 1)
                           .arg(w.text);
    return out;
}

} // namespace pdfwords

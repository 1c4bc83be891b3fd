#include "parametertext.h"

#include "base/errors.h"

#include <cstring>

namespace r11::frame {

ParameterText::ParameterText(const QString &text)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines_.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines_.append(text.mid(start));
}

ParameterText ParameterText::fromLocal8Bit(const char *text)
{
    if (!text)
        return ParameterText(QString());
    // Measured no further than one byte past the limit: a host's runaway text
    // (one endless line, millions of empty ones) costs nothing before it is refused.
    const std::size_t length = ::strnlen(text, std::size_t(kLimit) + 1);
    if (length > std::size_t(kLimit))
        throw Error(QStringLiteral("O texto de parâmetros de DBSyncXE passa de %1 KiB: ele só leva as linhas SERVER "
                                   "NAME, USER NAME, PASSWORD e DEFAULT COMPANY. Nada foi lido; confira o texto que "
                                   "o programa passa.")
                        .arg(kLimit / 1024));
    return ParameterText(QString::fromLocal8Bit(text, qsizetype(length)));
}

QString ParameterText::value(const QString &name) const
{
    for (const QString &line : lines_) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QString ParameterText::nameWithBlanks(const QString &name) const
{
    for (const QString &line : lines_) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QStringView written = QStringView(line).left(eq);
        if (written.compare(name, Qt::CaseInsensitive) != 0
            && written.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return written.toString();
    }
    return {};
}

} // namespace r11::frame

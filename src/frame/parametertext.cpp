#include "parametertext.h"

#include "base/eightbittext.h"
#include "base/errors.h"
#include "base/secrets.h"

#include <cstring>

namespace r11::frame {

namespace {

// The pieces of text between line ends, a trailing end adding none; T is a
// QString or a QByteArray, whose line ends are the same ASCII bytes in every
// 8-bit character set a locale uses.
template <typename T> QList<T> splitLines(const T &text)
{
    QList<T> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace

ParameterText::ParameterText(const QString &text) : lines_(splitLines(text)) {}

ParameterText ParameterText::fromLocal8Bit(const char *text)
{
    return fromEightBit(text, environmentCodeset());
}

ParameterText ParameterText::fromEightBit(const char *text, const QByteArray &codeset)
{
    ParameterText result;
    if (!text)
        return result;
    // Measured no further than one byte past the limit: a host's runaway text
    // (one endless line, millions of empty ones) costs nothing before it is refused.
    const std::size_t length = ::strnlen(text, std::size_t(kLimit) + 1);
    if (length > std::size_t(kLimit))
        throw Error(QStringLiteral("O texto de parâmetros de DBSyncXE passa de %1 KiB: ele só leva as linhas SERVER "
                                   "NAME, USER NAME, PASSWORD e DEFAULT COMPANY. Nada foi lido; confira o texto que "
                                   "o programa passa.")
                        .arg(kLimit / 1024));
    result.codeset_ = codeset;
    result.bytes_ = splitLines(QByteArray(text, qsizetype(length)));
    for (const QByteArray &line : std::as_const(result.bytes_))
        result.lines_.append(decodeEightBit(line, codeset).text);
    return result;
}

qsizetype ParameterText::lineOf(const QString &name) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const qsizetype eq = lines_[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(lines_[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ParameterText::value(const QString &name) const
{
    const qsizetype line = lineOf(name);
    return line < 0 ? QString() : lines_[line].mid(lines_[line].indexOf(QLatin1Char('=')) + 1);
}

QString ParameterText::secret(const QString &name, const QString &source) const
{
    const qsizetype line = lineOf(name);
    if (line < 0 || bytes_.isEmpty())
        return value(name);
    // "=" is the same byte in every character set a locale uses and never
    // part of another character: the value's bytes start after the first one.
    const QByteArray &bytes = bytes_[line];
    return secretText(bytes.mid(bytes.indexOf('=') + 1), source, codeset_);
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

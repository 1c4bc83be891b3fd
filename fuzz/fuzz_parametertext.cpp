// The host's parameter text of DBSyncXE: any bytes up to the first zero, as
// the host hands them over. Besides crashes, checks the rules a reader of the
// text relies on against a second, naive reading of the same lines.
#include "base/eightbittext.h"
#include "base/errors.h"
#include "frame/parametertext.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using r11::frame::ParameterText;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The value of name read the slow way: first line whose text before its first
// "=" equals name without regard to case.
QString naiveValue(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).toUpper() == name.toUpper())
            return line.mid(eq + 1);
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size)); // adds the terminating zero
    const std::size_t length = std::strlen(bytes.constData());
    // A text over the limit is refused whole, and only such a text.
    if (length > std::size_t(ParameterText::kLimit)) {
        try {
            ParameterText::fromLocal8Bit(bytes.constData());
            check(false);
        } catch (const r11::Error &) {
        }
        return 0;
    }
    const ParameterText text = ParameterText::fromLocal8Bit(bytes.constData());
    // Line ends are single ASCII bytes in every 8-bit character set, so the
    // whole text decoded at once holds the same characters as its lines.
    const QString decoded
        = r11::decodeEightBit(QByteArrayView(bytes.constData(), qsizetype(length)), r11::environmentCodeset()).text;

    qsizetype total = 0;
    for (const QString &line : text.lines()) {
        check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        total += line.size();
    }
    // Only line ends are dropped, never anything else.
    qsizetype ends = 0;
    for (const QChar c : decoded)
        ends += c == QLatin1Char('\r') || c == QLatin1Char('\n');
    check(total == decoded.size() - ends);

    for (const char *name : {"SERVER NAME", "USER NAME", "PASSWORD", "DEFAULT COMPANY", "server name", ""}) {
        const QString n = QString::fromLatin1(name);
        check(text.value(n) == naiveValue(text.lines(), n));
    }
    return 0;
}

// The lot and chamber boxes: any box text through boxLines and buildKeyFilter, as
// a report run takes it. A bad line must end as r11::ConversionError with the
// keys before it handed over; a good text gives one key per non-blank line,
// in order, and the printed list of exactly those lines.
#include "base/errors.h"
#include "base/formatsettings.h"
#include "reports/keyfilter.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace r11::reports;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = boxLines(text);
    for (const QString &line : lines)
        check(!line.contains(QLatin1Char('\n')));

    QList<qint32> handed;
    KeyFilter filtro;
    try {
        filtro = buildKeyFilter(lines, kAllLots, [&](qint32 key) { handed << key; });
    } catch (const r11::ConversionError &e) {
        // The message names a line that is in the box and is not blank.
        bool named = false;
        for (const QString &line : lines)
            named |= !isBlankLine(line) && e.message() == QStringLiteral("'%1' is not a valid integer value").arg(line);
        check(named);
        return 0;
    }
    check(filtro.keys == handed);
    QStringList shown;
    QList<qint32> expected;
    for (const QString &line : lines) {
        if (isBlankLine(line))
            continue;
        shown << line;
        expected << r11::parseInt(line);
    }
    check(filtro.keys == expected);
    check(filtro.active == (expected.isEmpty() ? 0 : 1));
    if (expected.isEmpty())
        check(filtro.listText == kAllLots);
    else
        check(filtro.listText == shown.join(QStringLiteral(", ")));
    return 0;
}

// textToValue, the numeric edit's reading of its text, on any text: it never
// fails, never gives NaN or negative zero, and agrees with the digits it keeps.
#include "base/formatsettings.h"
#include "widgets/numericedit.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: the decimal separator in force (regional settings differ).
    r11::formatSettings().decimalSeparator = (data[0] & 1) ? QLatin1Char(',') : QLatin1Char('.');
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const double value = r11::widgets::textToValue(text);
    if (std::isnan(value) || (value == 0 && std::signbit(value)))
        std::abort();
    bool anyNonZeroDigit = false;
    for (const QChar c : text)
        anyNonZeroDigit |= c >= QLatin1Char('1') && c <= QLatin1Char('9');
    // Whatever holds no digit but zeros reads as 0; a nonzero digit never reads as 0 unless too small for a double.
    if (!anyNonZeroDigit && value != 0)
        std::abort();
    if (value < 0 && !text.startsWith(QLatin1Char('-')))
        std::abort();
    return 0;
}

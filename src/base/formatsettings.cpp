/*
 * Converts dates, day counts and integers between text and values, around one settings object
 * shared by the whole process. initFormatSettings() fills that object, and parseDate() and
 * formatDate() read its pattern on each call, while dateFromText() keeps a fixed pattern of its
 * own. Both date parsers end in isWithinDateRange(), so unreadable text and a year out of range
 * come back alike, as an invalid QDate.
 */
#include "formatsettings.h"

#include "errors.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace r11 {

bool isWithinDateRange(const QDate &date)
{
    return date.isValid() && date.year() >= kFirstYear && date.year() <= kLastYear;
}

QDate dateFromText(const QString &text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    return isWithinDateRange(date) ? date : QDate();
}

QString dateRangeText()
{
    return QStringLiteral("de 01/01/%1 a 31/12/%2").arg(kFirstYear, 4, 10, QLatin1Char('0')).arg(kLastYear);
}

QDate FormatSettings::parseDate(const QString &text) const
{
    const QDate date = QDate::fromString(text.trimmed(), shortDateFormat);
    return isWithinDateRange(date) ? date : QDate();
}

FormatSettings &formatSettings()
{
    static FormatSettings settings;
    return settings;
}

void initFormatSettings()
{
    FormatSettings &s = formatSettings();
    const QLocale system = QLocale::system();
    s.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    const QString dec = system.decimalPoint();
    const QString group = system.groupSeparator();
    // The locale gives each separator as a string and the settings hold one QChar, so only the
    // first character is kept.
    s.decimalSeparator = dec.isEmpty() ? QLatin1Char('.') : dec.at(0);
    s.thousandSeparator = group.isEmpty() ? QLatin1Char(',') : group.at(0);
}

namespace {
const QDateTime &oleEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return epoch;
}
} // namespace

double toOleDate(const QDateTime &dt)
{
    // Counted on the calendar, not in elapsed seconds, so that a daylight-saving
    // change between 1899 and now does not shift the time of day.
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    // 18:00 is 64800000 ms, so 0.75; with 29/12/1899, day -1, the result is -0.25.
    const double fraction = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return double(days) + fraction;
}

QDateTime fromOleDate(double value)
{
    // Rounding down, not towards zero, keeps the fraction in [0, 1) before the epoch too: -0.25
    // splits into -1 and 0.75, which is 29/12/1899 18:00 again.
    const double whole = std::floor(value);
    const double fraction = value - whole;
    const QDate date = oleEpoch().date().addDays(qint64(whole));
    const int msecs = int(std::llround(fraction * 86400000.0));
    // Rounding can reach 86400000, which is no time of day; the cap keeps the last millisecond of
    // the same day instead of an invalid time.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(std::min(msecs, 86399999)), Qt::LocalTime);
}

int parseInt(const QString &text)
{
    auto fail = [&]() -> int { throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text)); };
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text, blanks alone and a lone sign all end here, with no digit to read.
    if (i >= text.size())
        return fail();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return fail();
        value = value * 10 + (c.unicode() - '0');
        // Testing after each digit keeps the next multiplication far inside qint64. One more than
        // the int maximum passes here so that "-2147483648" can be read; the check after the sign
        // then refuses 2147483648 without a minus.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return fail();
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return fail();
    return int(value);
}

} // namespace r11

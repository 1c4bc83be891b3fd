#pragma once
// The library's own date and number formatting settings, set once at load.
// The host's locale is never changed: everything of ours formats through this.
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace r11 {

// The dates the library takes and makes: years 1 to 9999, those the date
// box's four digits show. A date outside them (a negative year, year 10000)
// could be neither typed back nor shown, and is refused wherever one comes in.
inline constexpr int kFirstYear = 1;
inline constexpr int kLastYear = 9999;
bool isWithinDateRange(const QDate &date);
// The date written as dd/mm/yyyy; invalid when the text is none or its year is out of range.
QDate dateFromText(const QString &text);
// "de 01/01/0001 a 31/12/9999", for messages that refuse a date.
QString dateRangeText();

struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy"); // Qt pattern of "dd/mm/yyyy"
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');

    QString formatDate(const QDate &d) const { return d.toString(shortDateFormat); }
    QDate parseDate(const QString &text) const; // invalid also when out of range
};

// The library-wide instance. Separators come from the system's regional settings.
FormatSettings &formatSettings();
// Re-reads the separators from the system locale and sets the short date format (done at load).
void initFormatSettings();

// Date-time values as days since 30/12/1899 midnight, the fraction being the time of day.
double toOleDate(const QDateTime &dt);
QDateTime fromOleDate(double days);

// An integer from its decimal text: leading blanks and a sign are accepted,
// trailing blanks are not.
// Throws ConversionError "'<text>' is not a valid integer value".
int parseInt(const QString &text);

} // namespace r11

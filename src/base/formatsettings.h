#pragma once
// The library's own date and number formatting settings, set once at load.
// The host's locale is never changed: everything of ours formats through this.
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace r11 {

struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy"); // Qt pattern of "dd/mm/yyyy"
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');

    QString formatDate(const QDate &d) const { return d.toString(shortDateFormat); }
    QDate parseDate(const QString &text) const { return QDate::fromString(text.trimmed(), shortDateFormat); }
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

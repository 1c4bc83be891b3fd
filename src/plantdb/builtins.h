#pragma once
// Functions that give production's answers where SQLite's own differ:
// concatenation, SUBSTR, TO_CHAR, UPPER and LOWER beyond ASCII. Registered on
// every connection of the plant database; none keeps state.
#include <QString>
#include <sqlite3.h>

namespace r11::plantdb::Builtins {

void registerAll(sqlite3 *db);

// A number as production turns it into text: no ".0" when whole, no leading
// zero before the decimal point (0.5 gives ".5").
QString numberText(double value);
// TO_CHAR with a number format of 0, 9, '.', ',', D, G and an FM prefix.
// Throws r11::Error for another format.
QString formatNumber(double value, const QString &format);
// TO_CHAR of a date held as canonical text with a format of DD, MM, YYYY,
// YY, HH24, HH, MI, SS and literal characters.
QString formatDate(const QString &canonical, const QString &format);

} // namespace r11::plantdb::Builtins

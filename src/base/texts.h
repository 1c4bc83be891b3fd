#pragma once
// The texts the user sees of values, and the trimming of what the user typed.
// The grid, the report's pages, the preview's page box and the search dialog
// all go through here, so a value reads the same everywhere.
#include <QString>
#include <QVariant>

namespace r11 {

// A number in the library's general format: up to 15 significant digits, the
// decimal separator of the settings, no grouping and no trailing zeros; an
// exponent ("1E15", "1,5E-7") only from 10^15 on and below 10^-4.
QString generalNumberText(double value);

// A value as plain text: numbers in the general format, dates in the short
// date format (a time of day after it unless midnight), null as the empty text.
QString displayText(const QVariant &value);

// The text with blanks and control characters (everything up to U+0020) cut
// from both ends.
QString trimBlanksAndControls(const QString &text);

} // namespace r11

#pragma once
// The lot and chamber filters of a report run, built from the lines of the
// lot box and the chamber box: the 0/1 switch, the list printed in the
// report header, and the keys written under CLAUSULA_IN (4 lots, 3 chambers).
// The report window, its pickers and r11-report all go through here.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace r11::data {
class Connection;
}

namespace r11::reports {

inline constexpr qint32 kChamberKey = 3;
inline constexpr qint32 kLotKey = 4;
inline constexpr qint32 kLegendCodeKey = 5;

inline const QString kAllLots = QStringLiteral("<Todos>");
inline const QString kAllChambers = QStringLiteral("<Todas>");

struct KeyFilter {
    qint16 active = 0; // 1 when at least one line was not blank
    QString listText; // the non-blank lines as typed, joined by ", "; or the "none" text
    QList<qint32> keys; // one key per non-blank line, in line order, repeats kept
};

// A line is blank when r11::trimBlanksAndControls leaves nothing of it.
bool isBlankLine(const QString &line);

// Walks the lines from first to last, skipping blank ones, converting every
// other line as typed (r11::parseInt: leading blanks and a sign pass, trailing
// blanks do not) and calling onKey with it before going on. A bad line throws
// r11::ConversionError "'<line>' is not a valid integer value"; the keys
// handed to onKey before it stay handed.
KeyFilter buildKeyFilter(
    const QStringList &lines, const QString &noneText, const std::function<void(qint32)> &onKey = {});

// clearInClause(4), then insertInClause(4, key as a 32-bit integer) for
// each non-blank line of the lot box; "<Todos>" when there is none.
KeyFilter buildLotFilter(data::Connection &connection, const QStringList &lotLines);
// The same for the chamber box under key 3; "<Todas>" when there is none.
KeyFilter buildChamberFilter(data::Connection &connection, const QStringList &chamberLines);

// The lines of a box's text as the box shows them (split on line breaks,
// "\r\n" counting as one).
QStringList boxLines(const QString &text);

} // namespace r11::reports

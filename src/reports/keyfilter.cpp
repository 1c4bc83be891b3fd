/*
 * Turns the lines of a filter box into integer keys and stores them under a numbered key of the
 * session's IN list. Both box filters share writeFilter, which clears the old keys, lets
 * buildKeyFilter convert the lines and inserts the result in one call.
 */
#include "keyfilter.h"

#include "base/formatsettings.h"
#include "base/texts.h"
#include "session/routines.h"

namespace r11::reports {

bool isBlankLine(const QString &line)
{
    return trimBlanksAndControls(line).isEmpty();
}

KeyFilter buildKeyFilter(const QStringList &lines, const QString &noneText, const std::function<void(qint32)> &onKey)
{
    KeyFilter result;
    for (const QString &line : lines) {
        if (isBlankLine(line))
            continue;
        const qint32 key = parseInt(line);
        if (onKey)
            onKey(key);
        result.keys.append(key);
        // Lines "12", "" and "7" end as active 1, keys 12 and 7, and listText "12, 7".
        result.active = 1;
        if (isBlankLine(result.listText))
            result.listText = line;
        else
            result.listText += QStringLiteral(", ") + line;
    }
    if (isBlankLine(result.listText))
        result.listText = noneText;
    return result;
}

namespace {

KeyFilter writeFilter(data::Connection &connection, qint32 key, const QStringList &lines, const QString &noneText)
{
    session::clearInClause(connection, key);
    // The keys go in as one list; a line that is not a number stops the
    // list there, after the keys before it were written.
    QList<session::TaggedValue> values;
    KeyFilter result;
    try {
        result
            = buildKeyFilter(lines, noneText, [&](qint32 value) { values.append(session::TaggedValue::int32(value)); });
    } catch (...) {
        // With lines "5", "x" and "9", key 5 is still written, 9 is never reached, and the caller
        // gets the conversion error.
        session::insertInClause(connection, key, values);
        throw;
    }
    session::insertInClause(connection, key, values);
    return result;
}

} // namespace

KeyFilter buildLotFilter(data::Connection &connection, const QStringList &lotLines)
{
    return writeFilter(connection, kLotKey, lotLines, kAllLots);
}

KeyFilter buildChamberFilter(data::Connection &connection, const QStringList &chamberLines)
{
    return writeFilter(connection, kChamberKey, chamberLines, kAllChambers);
}

QStringList boxLines(const QString &text)
{
    // Splitting an empty text would give one empty line instead of none.
    if (text.isEmpty())
        return {};
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return normalised.split(QLatin1Char('\n'));
}

} // namespace r11::reports

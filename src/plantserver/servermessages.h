#pragma once
// What the server says of a failure, as one line a plant's user can read: a
// Portuguese opening for each condition a plant meets (too many connections,
// a read-only server, a right refused, a number too large, a lost or ended
// session, a cancelled statement, a lock, a conflict), the server's own words
// after it. The plant's own messages, already Portuguese, stand as they are.
#include <QString>

namespace r11::plantserver {

// `serverText` is the server's primary message, `sqlState` its code (may be empty).
QString plantMessage(const QString &sqlState, const QString &serverText);

// Splits a text of Qt's driver ("words\n(SQLSTATE)") into its words and code.
QString withoutStateSuffix(const QString &driverText, QString *sqlState);

} // namespace r11::plantserver

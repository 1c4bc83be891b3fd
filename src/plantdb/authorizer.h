#pragma once
// What a session may do in the plant database, checked by SQLite for every
// statement it prepares: a logged-in user reads the plant's tables once the
// role is enabled and writes only the connection's own list table; the
// structure, the settings, other files and the accounts stay out of reach.
// Users, their companies and the role password are the file owner's, through
// r11-plantdb.
#include <QString>
#include <sqlite3.h>

namespace r11::plantdb {

struct SessionState;

void installAuthorizer(sqlite3 *db, SessionState *state);

// The message for a plant object read before the role was enabled.
QString roleRequiredMessage(const QString &object);

} // namespace r11::plantdb

#pragma once
// The message of a driver failure as the user reads it: the database's own
// text when it gave one (the server's words), otherwise Qt's.
#include <QString>

class QSqlError;

namespace r11::data {

QString driverMessage(const QSqlError &error);

} // namespace r11::data

/*
 * Picks the database's own words, or the full error text when those are blank.
 */
#include "drivermessage.h"

#include <QSqlError>

namespace r11::data {

QString driverMessage(const QSqlError &error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

} // namespace r11::data

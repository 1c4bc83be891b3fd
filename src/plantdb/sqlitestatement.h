#pragma once
// A thin owner of a prepared sqlite3 statement for the database's own work
// (schema, accounts, demo data, routine bodies). Failures are r11::DatabaseError.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace r11::plantdb {

// The name of the file db has open, for messages.
QString plantFileName(sqlite3 *db);
// Why the last call on db failed when the failure is the file's or the
// disk's (a file changed under the reader, no room or no way to open a
// temporary file, a read or write error), in one line that names the file
// and what to do; null for any other failure.
QString fileFailureMessage(sqlite3 *db);

class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    SqliteStatement &bind(int index, const QVariant &value); // 1-based; null binds NULL
    SqliteStatement &bind(int index, qint64 value);
    SqliteStatement &bind(int index, double value);
    SqliteStatement &bind(int index, const QString &value); // empty binds NULL
    SqliteStatement &bind(int index, const QByteArray &value);
    SqliteStatement &bindNull(int index);

    bool step(); // true while a row is there
    void run(); // steps to the end and resets
    void reset();
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    sqlite3_stmt *handle() const { return stmt_; }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// Runs statements that return no rows; throws with the database's message.
void sqliteExec(sqlite3 *db, const QString &sql);
// The database's message for its last failure; for a file that another
// program held past this connection's wait, what holds it, in Portuguese.
QString sqliteMessage(sqlite3 *db);
// What a lock held past the wait means for this connection: while it was
// changing the file, sessions reading it (or another change) kept it from
// writing; otherwise another program was changing it.
QString busyMessage(sqlite3 *db);

} // namespace r11::plantdb

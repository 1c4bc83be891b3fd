#pragma once
// The plant database file: its mark, schema, accounts (users and the role's
// password) and the clock offset of the embedded server. The database's own
// bookkeeping lives in tables named R11_*, which no statement may touch.
#include "passwordhash.h"

#include <QList>
#include <QString>
#include <sqlite3.h>

namespace r11::plantdb {

class PlantFile {
public:
    static constexpr int kApplicationId = 0x52313150; // "R11P"
    static constexpr int kSchemaVersion = 1;
    static constexpr const char *kRole = "TALVEX_USER";
    static constexpr const char *kClockOffsetKey = "DESVIO_RELOGIO_SEGUNDOS";

    // How long a connection waits for another's lock on the file. A change
    // of the accounts holds the file for milliseconds, but first waits for
    // the sessions reading it; a session waits longer than that, so that it
    // never gives up while a change waits for other sessions.
    // While a change waits, sessions that come later wait for it (SQLite's
    // pending lock), so it waits only for the statements already reading:
    // long enough for a large report's on a loaded machine.
    static constexpr int kChangeWaitMs = 30000;
    static constexpr int kSessionWaitMs = 45000;

    // Opens an existing plant database (never creates one), waiting up to
    // kChangeWaitMs for a lock. Throws r11::DatabaseError when the file is
    // missing or is not a plant database.
    static sqlite3 *open(const QString &path);
    // A consistent copy of the whole file, read in one snapshot while
    // sessions go on reading and changing it, into the empty database
    // target. Throws r11::DatabaseError.
    static void copyInto(sqlite3 *db, sqlite3 *target);
    // Writes the schema, the mark and the role's password into an empty database.
    static void createSchema(sqlite3 *db, const QString &rolePassword, int iterations = PasswordHash::kIterations);
    // The indexes the plant's statements look rows up by; after bulk loading.
    static void createIndexes(sqlite3 *db);
    // Throws unless the file carries the mark of a plant database of this version.
    static void checkMark(sqlite3 *db);
    // Throws when the file holds an object that the plant never makes (a view,
    // a trigger) or lacks one of its tables or columns: a file changed past
    // the tools, which a session must not trust.
    static void checkObjects(sqlite3 *db);

    static bool isBookkeepingTable(const QString &name);

    // A user (named as UserName::forNewUser allows) who may see the given companies.
    static void addUser(sqlite3 *db, const QString &name, const QString &password, const QList<int> &companies,
        int iterations = PasswordHash::kIterations);
    static void setRolePassword(sqlite3 *db, const QString &password, int iterations = PasswordHash::kIterations);

    // The file owner's administration; each throws r11::DatabaseError for an
    // unknown user or company and changes nothing then.
    struct Account {
        QString name;
        QList<int> companies;
    };
    static QList<Account> accounts(sqlite3 *db);
    static bool hasUser(sqlite3 *db, const QString &name);
    // A new user (an existing one is refused) who may see the given companies, which must exist.
    static void createUser(sqlite3 *db, const QString &name, const QString &password, const QList<int> &companies,
        int iterations = PasswordHash::kIterations);
    static void setUserPassword(
        sqlite3 *db, const QString &name, const QString &password, int iterations = PasswordHash::kIterations);
    static void removeUser(sqlite3 *db, const QString &name);
    static void grantCompanies(sqlite3 *db, const QString &name, const QList<int> &companies);
    static void revokeCompanies(sqlite3 *db, const QString &name, const QList<int> &companies);
    // The stored hash of a user or role (names folded as UserName::stored);
    // false when there is none (a name that no user can have is not looked up).
    static bool userHash(sqlite3 *db, const QString &name, PasswordHash &out, QString *storedName = nullptr);
    static bool roleHash(sqlite3 *db, const QString &role, PasswordHash &out);

    static void setClockOffset(sqlite3 *db, qint64 seconds);
    static qint64 clockOffset(sqlite3 *db);
};

} // namespace r11::plantdb

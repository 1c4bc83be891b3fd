#pragma once
// The seam between the connection and the plant databases that do not speak
// the production dialect. A connection whose server is "sqlite:<path>" opens
// the file with Qt's SQLite driver, one whose server is "postgresql://..."
// the server with Qt's PostgreSQL driver, and hands it to a Dialect made by
// the factory installed for that kind: the dialect checks the login, prepares
// the session, and rewrites every statement text from the production dialect
// before it is prepared. Production connections have no dialect: their texts
// go unchanged.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace r11::data {

// Bounds the wait for one statement while it lives (see Dialect::watchStatement).
class StatementWatch {
public:
    virtual ~StatementWatch() = default;
};

class Dialect {
public:
    virtual ~Dialect() = default;

    // Right after the driver opened the database. Checks the login and prepares
    // the connection (routines, authorizer, private tables). Throws
    // r11::DatabaseError (never naming the password); the connection is then
    // closed again.
    virtual void attach(QSqlDatabase &db, const QString &user, const QString &password) = 0;

    // Just before the connection is closed.
    virtual void detach(QSqlDatabase &db) { Q_UNUSED(db); }

    // The statement text as the embedded database understands it. Throws
    // r11::DatabaseError for a text it cannot translate.
    virtual QString rewrite(const QString &sql) const = 0;

    // The message for a statement that the database refused: its own words
    // where the driver has only a generic text ("not authorized").
    virtual QString errorMessage(const QString &driverMessage) const { return driverMessage; }

    // A bound value as the embedded database stores it (dates become the
    // canonical text "yyyy-MM-dd hh:mm:ss"; other values pass unchanged).
    virtual QVariant bindValue(const QVariant &value) const { return value; }

    // The name the driver logs in with, for the user's name as given.
    virtual QString loginName(const QString &user) const { return user; }

    // Whether a failed connection attempt is of a server that may come back
    // soon (restarting): a lost session's reconnection waits for it.
    virtual bool mayComeBack(const QString &driverMessage) const
    {
        Q_UNUSED(driverMessage);
        return false;
    }

    // True when the database's channel is gone, whatever the failed call said.
    virtual bool sessionLost() const { return false; }

    // Bounds the wait for the statement about to run, while the object lives;
    // null when the database needs no bound of ours.
    virtual std::unique_ptr<StatementWatch> watchStatement() { return nullptr; }
    // Why the statement that failed was given up on by its watch, said once;
    // empty when it was not.
    virtual QString abandoned() { return {}; }
};

using DialectFactory = std::function<std::unique_ptr<Dialect>()>;

// Installed once (by the plug-in at load, by each tool at start).
void setEmbeddedDialectFactory(DialectFactory factory);
const DialectFactory &embeddedDialectFactory();
void setServerDialectFactory(DialectFactory factory);
const DialectFactory &serverDialectFactory();

// The text form in which the embedded database stores DATE values.
inline constexpr const char *kCanonicalDateTimeFormat = "yyyy-MM-dd hh:mm:ss";

// A bound value as both plant databases take it: a date as the canonical
// text (which the server reads whatever its date style), the empty text as
// null (as production has it); other values unchanged.
QVariant canonicalBindValue(const QVariant &value);

} // namespace r11::data

#pragma once
// The seam between the connection and the embedded plant database. A
// connection whose server is "sqlite:<path>" opens the file with Qt's SQLite
// driver and hands it to a Dialect made by the installed factory: the dialect
// logs the user in, registers the plant's routines on the connection, and
// rewrites every statement text from the production dialect before it is
// prepared. Production connections have no dialect: their texts go unchanged.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace r11::data {

class Dialect {
public:
    virtual ~Dialect() = default;

    // Right after the driver opened the file. Checks the login and prepares the
    // connection (routines, authorizer, private tables). Throws r11::DatabaseError
    // (never naming the password); the connection is then closed again.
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
};

using DialectFactory = std::function<std::unique_ptr<Dialect>()>;

// Installed once (by the plug-in at load, by each tool at start).
void setEmbeddedDialectFactory(DialectFactory factory);
const DialectFactory &embeddedDialectFactory();

// The text form in which the embedded database stores DATE values.
inline constexpr const char *kCanonicalDateTimeFormat = "yyyy-MM-dd hh:mm:ss";

} // namespace r11::data

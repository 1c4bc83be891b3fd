#pragma once
// The plant in a PostgreSQL database: its schemas and tables, the routines
// as server functions made from the same bodies the embedded database runs,
// the role TALVEX_USER and its password, and the accounts. The server holds
// every right: a plant user reads the plant's tables only after enabling the
// role with its password (each table is a view that checks for a marker only
// the role's function can leave in the session), changes nothing, and never
// sees the rows behind the views or the plant's secrets.
#include <QList>
#include <QString>
#include <sqlite3.h>

namespace r11::plantserver {

class ServerLink;

class ServerPlant {
public:
    explicit ServerPlant(ServerLink &link) : link_(link) {}

    // Throws r11::DatabaseError when the database holds a plant, or a
    // schema of one, already.
    void checkEmpty();
    // Extensions, schemas, tables, the role and its rights, the routines and
    // the role's password, in the current transaction.
    void createSchema(const QString &rolePassword);
    // Copies the rows of every plant table of an embedded plant (the demo
    // data) with COPY. The accounts are not copied.
    void copyRows(sqlite3 *source);
    // The indexes of the catalog, and the planner's statistics.
    void createIndexes();

    // The owner's administration, as on the file (see PlantFile).
    struct Account {
        QString name;
        QList<int> companies;
    };
    QList<Account> accounts();
    // A new login who holds TALVEX_USER and sees the given companies; true
    // when made. A login that exists already is refused, or with Join keeps
    // its password and only joins the role and the companies (false).
    enum class Existing { Refuse, Join };
    bool createUser(const QString &name, const QString &password, const QList<int> &companies,
        Existing existing = Existing::Refuse);
    void setUserPassword(const QString &name, const QString &password);
    void removeUser(const QString &name);
    void grantCompanies(const QString &name, const QList<int> &companies);
    void revokeCompanies(const QString &name, const QList<int> &companies);
    void setRolePassword(const QString &password);

private:
    bool loginExists(const QString &login);
    // Throws unless the login holds TALVEX_USER: the tool administers the plant's users only.
    void checkPlantUser(const QString &name, const QString &login);
    void checkCompanies(const QList<int> &companies);
    QString cryptoSchema();
    ServerLink &link_;
};

} // namespace r11::plantserver

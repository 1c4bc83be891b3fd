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

    // The owner's administration, as on the file (see PlantFile), of this
    // plant's members only: a login is the cluster's, and may be a member of
    // other plants on the same server too.
    struct Account {
        QString name;
        QList<int> companies;
        qint64 failedProofs = 0; // wrong role passwords in a row
    };
    QList<Account> accounts();
    // A new login who holds TALVEX_USER and sees the given companies; true
    // when made. A login that exists already is refused, or with Join keeps
    // its password and only joins the role and the companies (false).
    enum class Existing { Refuse, Join };
    bool createUser(const QString &name, const QString &password, const QList<int> &companies,
        Existing existing = Existing::Refuse);
    // True when the login is a member of another plant as well (its password is the same there).
    bool setUserPassword(const QString &name, const QString &password);
    // True when the login stays on the server, a member of another plant.
    bool removeUser(const QString &name);
    void grantCompanies(const QString &name, const QList<int> &companies);
    void revokeCompanies(const QString &name, const QList<int> &companies);
    void setRolePassword(const QString &password);

    // What a plant user may take of the server, set on each new member.
    static constexpr int kConnectionsPerUser = 25;
    static constexpr const char *kTemporaryFileLimit = "1GB";
    static constexpr const char *kIdleTransactionLimit = "5min";

private:
    bool loginExists(const QString &login);
    // The plant's group of members, from the plant itself.
    QString memberRole();
    // Throws unless the login is a member of this plant: the tool administers the plant's users only.
    void checkPlantUser(const QString &name, const QString &login);
    // Whether the login is a member of another role (another plant's group) too.
    bool isShared(const QString &login);
    void setBounds(const QString &login);
    void checkCompanies(const QList<int> &companies);
    QString cryptoSchema();
    ServerLink &link_;
};

// The group of a plant's members in a database: the role's name and the
// database's, as long as the server keeps names whole.
QString memberRoleFor(const QString &database);

} // namespace r11::plantserver

#pragma once
// The plant on a PostgreSQL server behind a connection "postgresql://...":
// the server checks the login and every right; the dialect enables the role
// through the client library (its password apart from any text) and again
// in each transaction (the server keeps no role past one), and rewrites the
// production statement texts for the server.
#include "data/dialect.h"

#include <QHash>
#include <chrono>
#include <functional>
#include <memory>

namespace r11::data {
class Connection;
}

namespace r11::plantserver {

class ServerLink;
class StatementDeadline;

class ServerDialect : public data::Dialect {
public:
    ServerDialect();
    ~ServerDialect() override;

    void attach(QSqlDatabase &db, const QString &user, const QString &password) override;
    void detach(QSqlDatabase &db) override;
    QString rewrite(const QString &sql) const override;
    QVariant bindValue(const QVariant &value) const override;
    QString errorMessage(const QString &driverMessage) const override;
    QString loginName(const QString &user) const override;
    bool sessionLost() const override;
    bool mayComeBack(const QString &driverMessage) const override;
    std::unique_ptr<data::StatementWatch> watchStatement() override;
    QString abandoned() override;

    // Each later statement of the session is cancelled by the server past `limit`.
    void limitStatementTime(std::chrono::milliseconds limit);
    std::function<void()> canceller() const;

private:
    void enableRole(const QString &role, const QString &password) const;
    std::unique_ptr<ServerLink> link_;
    // The server's token of the enabled role for this session; empty when none is.
    mutable QString roleToken_;
    std::unique_ptr<StatementDeadline> deadline_;
    mutable QHash<QString, QString> rewritten_;
};

// Installs the factory of the server dialect for the data layer.
void install();

// Limits the time of each later statement of an open connection's server
// session. Throws r11::Error when the connection has no server session open.
void limitStatementTime(data::Connection &connection, std::chrono::milliseconds limit);
// What cancels the running statement of an open connection's server session,
// from any thread. Throws r11::Error when the connection has no server session open.
std::function<void()> statementCanceller(data::Connection &connection);

// The login on the server for a plant user's name: the stored name with its
// ASCII letters in lower case, as the server folds names written without quotes.
QString loginName(const QString &user);

} // namespace r11::plantserver

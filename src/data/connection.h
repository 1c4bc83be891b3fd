#pragma once
// The library's database connection: a parameter list, an after-connect
// handler, automatic connect when a statement runs on a closed connection,
// no automatic reconnect and no login prompt. Each statement is committed on
// completion (the driver's auto-commit), except inside inOneTransaction.
//
// Server "sqlite:<path>" selects the embedded plant database (see dialect.h);
// any other server is a connect identifier for Qt's production driver (QOCI).
#include "dialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace r11::data {

class Connection : public QObject {
    Q_OBJECT
public:
    // Standard parameter names; any other name is an extra entry ("DEFAULT COMPANY").
    static inline const QString kDatabase = QStringLiteral("Database");
    static inline const QString kUserName = QStringLiteral("User_Name");
    static inline const QString kPassword = QStringLiteral("Password");

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // Changing a parameter (a different value, or removing one) of an open
    // connection closes it first. Names are matched without regard to case.
    void setParam(const QString &name, const QString &value);
    void removeParam(const QString &name);
    QString param(const QString &name) const;   // empty when absent
    bool hasParam(const QString &name) const;

    // Runs after every successful connect, with this connection. When it throws,
    // the connection stays open and the error goes on to whoever opened it.
    void setAfterConnect(std::function<void(Connection &)> handler);

    // Connects (no-op when open). Throws r11::DatabaseError; stays closed then.
    void open();
    void close();
    bool isOpen() const;

    // The open database, connecting first when closed (automatic connect).
    QSqlDatabase &database();
    // The embedded dialect of the open connection, or null (production).
    const Dialect *dialect() const;
    // Prepares a statement text for this connection's database.
    QString rewrite(const QString &sql) const;
    QVariant bindValue(const QVariant &value) const;
    QString errorMessage(const QString &driverMessage) const;

    // Runs `work` (statements on this connection) in one transaction that is
    // committed also when work throws: what was written before a failure
    // stays, as if each statement had been committed on its own, but the
    // database commits once. Nested calls join the outer transaction.
    void inOneTransaction(const std::function<void()> &work);

    // Counts successful connects (tests observe reconnects with it).
    int connectCount() const { return connectCount_; }

signals:
    void opened();
    void closed();

private:
    std::map<QString, std::pair<QString, QString>> params_; // upper-case name -> (name, value)
    std::function<void(Connection &)> afterConnect_;
    QString connectionName_;
    QSqlDatabase db_;
    std::unique_ptr<Dialect> dialect_;
    bool open_ = false;
    int connectCount_ = 0;
    bool inTransaction_ = false;
};

} // namespace r11::data

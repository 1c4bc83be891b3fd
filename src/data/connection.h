#pragma once
// The library's database connection: a parameter list, an after-connect
// handler, automatic connect when a statement runs on a closed connection,
// and no login prompt. Each statement is committed on completion (the
// driver's auto-commit), except inside inOneTransaction.
//
// A session counts as connected only once its after-connect set-up has run
// to the end. When the database drops the session underneath, the statement
// that finds out connects again (set-up included) and runs once more; a
// second failure goes to the caller.
//
// Server "sqlite:<path>" selects the embedded plant database and
// "postgresql://..." a PostgreSQL server holding the plant (see dialect.h and
// serveraddress.h); any other server is a connect identifier for Qt's
// production driver (QOCI).
#include "dialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace r11 {
class DatabaseError;
}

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
    QString param(const QString &name) const; // empty when absent
    bool hasParam(const QString &name) const;

    // The character set in which the embedded database's file name ("sqlite:<path>")
    // is written on disk: UTF-8 (the default) for names typed to Qt programs,
    // the locale's for a host's 8-bit text (see base/eightbittext.h).
    void setFileNameCodeset(const QByteArray &codeset) { fileNameCodeset_ = codeset; }

    // Runs after every successful connect, with this connection. When it throws,
    // the set-up is incomplete: the connection is closed again (the next open
    // or statement sets it up anew) and the error goes on to whoever opened it.
    void setAfterConnect(std::function<void(Connection &)> handler);

    // Connects (no-op when open). Throws r11::DatabaseError; stays closed then.
    void open();
    void close();
    bool isOpen() const;

    // Runs one statement's work on the open session, connecting first when
    // closed. When the work finds the session lost (r11::ConnectionLost) on a
    // session that was open before the call, the connection is made again and
    // the work runs once more; any second failure is thrown.
    void runOnSession(const std::function<void(QSqlDatabase &)> &work);

    // Runs work whose later statements read what its earlier ones left in the
    // session (the private key lists). When the session is lost, or was renewed
    // after some of its statements had run, what they left is gone with it: the
    // work runs again from the start on a new session, once; a loss or renewal
    // during that second run is an error.
    void inOneSession(const std::function<void()> &work);

    // The error of a failed driver call as the library raises it: ConnectionLost
    // when the driver says the session is gone, else DatabaseError; never
    // carrying this connection's password.
    [[noreturn]] void raise(const QSqlError &error) const;

    // What a message about this connection may name and is no secret: the
    // server, the embedded database's file as given and as a full path, the user.
    QStringList namedTexts() const;

    // True when an error of that driver means the session is gone: for the
    // production driver the server's codes for end-of-file on the channel,
    // not connected, not logged on, session killed, idle or connect time
    // exceeded, lost contact, instance terminated; for PostgreSQL the
    // connection exceptions (SQLSTATE class 08) and 57P01 to 57P03.
    static bool isConnectionLoss(const QString &driverName, const QSqlError &error);

    // The open database, connecting first when closed (automatic connect).
    QSqlDatabase &database();
    // The embedded dialect of the open connection, or null (production).
    const Dialect *dialect() const;
    Dialect *dialect();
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
    // What the database says is checked where it comes in, so that every
    // r11::Error holds no secret from there on: a driver's text whole, or
    // instead when the password stands in it (see withoutSecrets). checkShown
    // throws the replacement for such a refusal, and returns for any other.
    QString shown(const QString &driverText, const QString &instead) const;
    void checkShown(const DatabaseError &error, const QString &instead) const;

    std::map<QString, std::pair<QString, QString>> params_; // upper-case name -> (name, value)
    std::function<void(Connection &)> afterConnect_;
    QString connectionName_;
    QByteArray fileNameCodeset_ = QByteArrayLiteral("UTF-8");
    QSqlDatabase db_;
    std::unique_ptr<Dialect> dialect_;
    bool open_ = false;
    bool settingUp_ = false;
    int oneSessionDepth_ = 0; // inOneSession calls under way
    quint64 oneSessionStart_ = 0; // statementsRun_ when the innermost one's work started
    int reconnecting_ = 0; // a lost session is being made again
    int connectCount_ = 0;
    quint64 statementsRun_ = 0; // statements that completed, over all sessions
    quint64 sessionStartedAt_ = 0; // statementsRun_ when the current session connected
    bool inTransaction_ = false;
};

} // namespace r11::data

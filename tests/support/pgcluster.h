#pragma once
// A throwaway PostgreSQL cluster for one test: initdb in a temporary folder,
// the server listening only on a Unix socket there (no TCP), the superuser
// "postgres" trusted on that socket (also for replication) and every other
// login asked for its password (SCRAM). Run as root, the server runs as the system user
// postgres. It goes down with the test: stopped by the destructor, and sent
// SIGQUIT by the kernel should the test die first.
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace r11::test {

class PgCluster {
public:
    // Why no cluster can be started here (binaries missing), or empty.
    static QString unavailable();

    PgCluster();
    // A read-only standby of primary, streaming its changes (pg_basebackup -R);
    // error() says why when it did not start.
    static std::unique_ptr<PgCluster> standbyOf(const PgCluster &primary);
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // Empty when the server runs; else what went wrong.
    const QString &error() const { return error_; }
    QString socketFolder() const;
    // Everything the server wrote to its log since it first started.
    QByteArray log() const;
    // postgresql://[user@]/database?host=<socket folder>
    QString address(const QString &database, const QString &user = QString()) const;

    // Runs SQL as the superuser on a database; returns the first column of
    // the first row (empty when none). Fails the test on error unless `failure`.
    QString sql(const QString &database, const QString &text, QString *failure = nullptr) const;
    // Stops the server and starts it again on the same folder.
    bool restart();

private:
    struct Standby {};
    PgCluster(const PgCluster &primary, Standby);
    bool prepareFolder();
    bool start();
    void stop();
    bool runAsServerUser(const QStringList &command, QString *output = nullptr) const;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> server_;
    QString bin_;
    QString error_;
};

// Debian's pgbouncer in front of a cluster's database, on a Unix socket of
// its own, in the given pool mode ("session" or "transaction"); logins by
// the passwords given (user -> password), SCRAM on both sides. Several
// server connections handed out in turn, as a pooler with many clients
// does. Stopped by the destructor.
class PgPooler {
public:
    static QString unavailable(); // why no pooler can start here, or empty

    PgPooler(const PgCluster &cluster, const QString &database, const QString &mode,
        const QMap<QString, QString> &passwords);
    ~PgPooler();
    PgPooler(const PgPooler &) = delete;
    PgPooler &operator=(const PgPooler &) = delete;

    const QString &error() const { return error_; }
    // postgresql://[user@]/database?host=<its folder>&port=6432
    QString address(const QString &user = QString()) const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    QString database_;
    QString error_;
};

} // namespace r11::test

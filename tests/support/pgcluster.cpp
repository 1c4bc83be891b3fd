/*
 * Runs a throwaway PostgreSQL server in a temporary folder, and if wanted a pgbouncer in front of
 * it, both reached only through Unix sockets. Each PgCluster constructor prepares the folder,
 * makes the data directory (initdb for a fresh server, pg_basebackup for a standby) and ends in
 * start(). Failures are not thrown: the constructor returns early and leaves the reason in error_.
 * When the test runs as root, the child processes switch to the user postgres, so the folders have
 * to be handed to that user first. A pooler is configured with its cluster's socket folder, so the
 * cluster must outlive it.
 */
#include "pgcluster.h"

#include "base/errors.h"
#include "plantserver/serverlink.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace r11::test {

namespace {

// Tries the version folders from the last name to the first, so 16 comes before 15, and takes the
// first that holds a postgres program. An empty result means none was found, which unavailable()
// reports.
QString serverBinaries()
{
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::reverse(versions.begin(), versions.end());
    for (const QString &v : versions)
        if (QFile::exists(root.filePath(v + QStringLiteral("/bin/postgres"))))
            return root.filePath(v + QStringLiteral("/bin"));
    return {};
}

// The system user the server runs as when the test runs as root.
const passwd *serverUser()
{
    // Null has two meanings: not root, so no switch is needed, or root without a user postgres.
    // unavailable() tells them apart before anything is started.
    return geteuid() == 0 ? getpwnam("postgres") : nullptr;
}

// In the child, before exec: become the server's user when root, and die with the parent.
void prepareChild()
{
    // The group goes first, since after setuid the process may no longer change it. _exit leaves
    // the forked child without running the parent's exit handlers.
    if (const passwd *pw = serverUser()) {
        if (setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
            _exit(126);
    }
    // Must come after setuid, because Linux clears this setting when the user changes; it does
    // survive the exec. The signal follows the thread that started the process, so that thread has
    // to live as long as the server.
    prctl(PR_SET_PDEATHSIG, SIGQUIT); // the postmaster's immediate shutdown
}

} // namespace

QString PgCluster::unavailable()
{
    if (serverBinaries().isEmpty())
        return QStringLiteral("PostgreSQL server binaries not found under /usr/lib/postgresql");
    if (geteuid() == 0 && !serverUser())
        return QStringLiteral("running as root, but there is no system user postgres to run the server");
    return {};
}

// Both constructors call this before they run any tool. The first reason found stays in error_,
// and the folder changes owner so that initdb or pg_basebackup, run as postgres, can create the
// data directory in it.
bool PgCluster::prepareFolder()
{
    error_ = unavailable();
    if (error_.isEmpty() && !folder_.isValid())
        error_ = QStringLiteral("no temporary folder");
    if (!error_.isEmpty())
        return false;
    if (const passwd *pw = serverUser()) {
        if (chown(QFile::encodeName(folder_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = QStringLiteral("cannot give the folder to postgres");
            return false;
        }
    }
    return true;
}

// The primary must be running, as the copy is taken over its socket. The pointer is never null; a
// standby that failed has its reason in error_.
std::unique_ptr<PgCluster> PgCluster::standbyOf(const PgCluster &primary)
{
    return std::unique_ptr<PgCluster>(new PgCluster(primary, Standby {}));
}

PgCluster::PgCluster(const PgCluster &primary, Standby) : bin_(serverBinaries())
{
    if (!prepareFolder())
        return;
    QString out;
    // -R writes the standby signal and the primary's connection settings into the copy, so the
    // plain start() below brings up a server that follows the primary. -X stream fetches the log
    // written during the copy, and the fast checkpoint saves waiting for a spread-out one. The
    // copy brings the primary's pg_hba.conf along, so the superuser gets in here without a
    // password too.
    if (!runAsServerUser(
            {bin_ + QStringLiteral("/pg_basebackup"), QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")),
                QStringLiteral("-h"), primary.socketFolder(), QStringLiteral("-U"), QStringLiteral("postgres"),
                QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"),
                QStringLiteral("--checkpoint=fast"), QStringLiteral("--no-sync")},
            &out)) {
        error_ = QStringLiteral("pg_basebackup failed: ") + out;
        return;
    }
    start();
}

PgCluster::PgCluster() : bin_(serverBinaries())
{
    if (!prepareFolder())
        return;
    QString out;
    if (!runAsServerUser(
            {bin_ + QStringLiteral("/initdb"), QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")),
                QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--auth-local=scram-sha-256"),
                QStringLiteral("--auth-host=reject"), QStringLiteral("--no-sync")},
            &out)) {
        error_ = QStringLiteral("initdb failed: ") + out;
        return;
    }
    // The superuser on the socket without a password; every other login with one.
    QFile hba(folder_.filePath(QStringLiteral("data/pg_hba.conf")));
    // PostgreSQL uses the first line that matches, so the superuser's line must precede the
    // general one. Replication needs its own line because "all" does not cover it; pg_basebackup
    // and the standby depend on that. Truncating keeps the file's owner, so no chown is needed.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || hba.write("local all postgres trust\nlocal replication postgres trust\nlocal all all scram-sha-256\n") < 0) {
        error_ = QStringLiteral("cannot write pg_hba.conf");
        return;
    }
    // Closing writes out the buffered text before the server reads the file at its start.
    hba.close();
    start();
}

// Stops the server before the members are destroyed, while its folder is still there.
PgCluster::~PgCluster()
{
    stop();
}

bool PgCluster::runAsServerUser(const QStringList &command, QString *output) const
{
    QProcess p;
    p.setChildProcessModifier(prepareChild);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    // A program that cannot start, runs over two minutes, crashes or returns non-zero counts as
    // failed. Its error output is merged in, so the caller can put it in error_.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

bool PgCluster::start()
{
    server_ = std::make_unique<QProcess>();
    server_->setChildProcessModifier(prepareChild);
    server_->setProcessChannelMode(QProcess::MergedChannels);
    server_->setStandardOutputFile(folder_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    // An empty listen_addresses turns TCP off, leaving the socket in the folder. fsync=off suits
    // data that is thrown away. A standby needs at least its primary's max_connections, which
    // holds because both get 60 here.
    server_->start(bin_ + QStringLiteral("/postgres"),
        {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")), QStringLiteral("-c"),
            QStringLiteral("listen_addresses="), QStringLiteral("-c"),
            QStringLiteral("unix_socket_directories=") + folder_.path(), QStringLiteral("-c"),
            QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("max_connections=60"),
            QStringLiteral("-c"), QStringLiteral("shared_buffers=32MB")});
    if (!server_->waitForStarted(10000)) {
        error_ = QStringLiteral("the server did not start");
        return false;
    }
    // Ready when the superuser gets in.
    for (int i = 0; i < 300; ++i) {
        // Passing a failure text keeps sql() from failing the test while the server is still
        // coming up. 300 tries with 100 ms between them allow about 30 s, and the loop ends early
        // if the process has died.
        QString failure;
        sql(QStringLiteral("postgres"), QStringLiteral("SELECT 1"), &failure);
        if (failure.isEmpty()) {
            error_.clear();
            return true;
        }
        if (server_->state() != QProcess::Running)
            break;
        QTest::qWait(100);
    }
    QFile log(folder_.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    // The end of the log says why (the start of it is an earlier start's, after a restart).
    error_
        = QStringLiteral("the server did not accept connections: ") + QString::fromLocal8Bit(log.readAll().right(1500));
    return false;
}

// Does nothing when there is no server, so it may be called twice. SIGTERM would make PostgreSQL
// wait for its clients to leave; SIGINT disconnects them. SIGQUIT follows if that takes over 30 s.
void PgCluster::stop()
{
    if (!server_)
        return;
    if (server_->state() == QProcess::Running) {
        ::kill(pid_t(server_->processId()), SIGINT); // fast shutdown
        if (!server_->waitForFinished(30000)) {
            ::kill(pid_t(server_->processId()), SIGQUIT);
            server_->waitForFinished(10000);
        }
    }
    server_.reset();
}

// Keeps the folder, so the data, the address and the earlier log remain.
bool PgCluster::restart()
{
    stop();
    return start();
}

QString PgCluster::socketFolder() const
{
    return folder_.path();
}

QByteArray PgCluster::log() const
{
    QFile file(folder_.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString PgCluster::address(const QString &database, const QString &user) const
{
    // The server proves itself by the system user it runs as: postgres, or this test's own user.
    const passwd *pw = serverUser();
    const passwd *self = pw ? pw : getpwuid(geteuid());
    const QString peer = QString::fromLocal8Bit(self ? self->pw_name : "postgres");
    // With an empty user the "name@" part is left out. The host is given as a parameter because it
    // is a folder path, which libpq takes as the place of the socket.
    return QStringLiteral("postgresql://%1/%2?host=%3%4")
        .arg(user.isEmpty() ? QString() : user + QLatin1Char('@'), database, socketFolder(),
            peer == QLatin1String("postgres") ? QString() : QStringLiteral("&requirepeer=") + peer);
}

// Returns the first column of the first row, so no rows and a NULL both give an empty text. Each
// call makes its own link, so session settings do not carry over to the next. Without a failure
// pointer an error fails the running test, but the caller still goes on with an empty text.
QString PgCluster::sql(const QString &database, const QString &text, QString *failure) const
{
    try {
        plantserver::ServerLink link(
            QStringLiteral("host='%1' dbname='%2' user=postgres").arg(socketFolder(), database).toUtf8());
        const QList<plantserver::ServerLink::Row> rows = link.query(text);
        if (failure)
            failure->clear();
        return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first().value_or(QString());
    } catch (const Error &e) {
        if (failure)
            *failure = e.message();
        else
            QTest::qFail(qPrintable(QStringLiteral("SQL failed (%1): %2").arg(text, e.message())), __FILE__, __LINE__);
        return {};
    }
}

namespace {
const QString kPoolerProgram = QStringLiteral("/usr/sbin/pgbouncer");
}

QString PgPooler::unavailable()
{
    if (!QFile::exists(kPoolerProgram))
        return QStringLiteral("pgbouncer not found (Debian's package pgbouncer)");
    return PgCluster::unavailable();
}

PgPooler::PgPooler(
    const PgCluster &cluster, const QString &database, const QString &mode, const QMap<QString, QString> &passwords)
    : database_(database)
{
    error_ = unavailable();
    if (!error_.isEmpty())
        return;
    if (const passwd *pw = serverUser())
        if (chown(QFile::encodeName(folder_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = QStringLiteral("cannot give the folder to postgres");
            return;
        }
    QByteArray users;
    // One line per user, name and password each in double quotes. The passwords are plain because
    // the pooler uses them both to check the client and to log in to the server.
    for (auto it = passwords.begin(); it != passwords.end(); ++it)
        users += '"' + it.key().toUtf8() + "\" \"" + it.value().toUtf8() + "\"\n";
    // The port opens no TCP listener, as listen_addr is empty, but it names the socket file. Round
    // robin over at least three server connections lets a client's transactions land on different
    // server sessions when mode is transaction. The last setting is needed because pgbouncer
    // refuses clients that send a startup parameter it does not know.
    const QByteArray ini = "[databases]\n" + database.toUtf8() + " = host=" + cluster.socketFolder().toUtf8()
        + " dbname=" + database.toUtf8() + "\n[pgbouncer]\nlisten_addr =\nlisten_port = 6432\nunix_socket_dir = "
        + folder_.path().toUtf8() + "\nauth_type = scram-sha-256\nauth_file = " + folder_.filePath("users.txt").toUtf8()
        + "\npool_mode = " + mode.toUtf8()
        + "\nserver_round_robin = 1\nmin_pool_size = 3\ndefault_pool_size = 6\nlogfile = "
        + folder_.filePath("pooler.log").toUtf8() + "\npidfile = " + folder_.filePath("pooler.pid").toUtf8()
        + "\nignore_startup_parameters = extra_float_digits\n";
    for (const auto &[name, content] :
        {std::pair {QStringLiteral("users.txt"), users}, std::pair {QStringLiteral("pgbouncer.ini"), ini}}) {
        QFile f(folder_.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
            error_ = QStringLiteral("cannot write ") + name;
            return;
        }
        f.close();
        // These files are newly made and so belong to root when the test does; the pooler runs as
        // postgres and gets them handed over.
        if (const passwd *pw = serverUser())
            if (chown(QFile::encodeName(f.fileName()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                error_ = QStringLiteral("cannot give ") + name + QStringLiteral(" to postgres");
                return;
            }
    }
    process_ = std::make_unique<QProcess>();
    process_->setChildProcessModifier(prepareChild);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(kPoolerProgram, {folder_.filePath(QStringLiteral("pgbouncer.ini"))});
    const QString socket = folder_.filePath(QStringLiteral(".s.PGSQL.6432"));
    // The wait ends when the socket appears or the process dies, so the last check tells the two
    // apart.
    if (!process_->waitForStarted(10000)
        || !QTest::qWaitFor([&] { return QFile::exists(socket) || process_->state() != QProcess::Running; }, 10000)
        || !QFile::exists(socket)) {
        QFile log(folder_.filePath(QStringLiteral("pooler.log")));
        log.open(QIODevice::ReadOnly);
        error_
            = QStringLiteral("pgbouncer did not start: ") + QString::fromLocal8Bit(process_->readAll() + log.readAll());
    }
}

PgPooler::~PgPooler()
{
    // process_ is null when the constructor gave up before starting the pooler.
    if (process_ && process_->state() == QProcess::Running) {
        ::kill(pid_t(process_->processId()), SIGINT);
        if (!process_->waitForFinished(10000))
            process_->kill();
        process_->waitForFinished(5000);
    }
}

QString PgPooler::address(const QString &user) const
{
    const passwd *pw = serverUser();
    const passwd *self = pw ? pw : getpwuid(geteuid());
    const QString peer = QString::fromLocal8Bit(self ? self->pw_name : "postgres");
    // The port picks the pooler's socket file in its own folder. The peer check holds here as
    // well, since the pooler runs as the same system user as the server.
    return QStringLiteral("postgresql://%1/%2?host=%3&port=6432%4")
        .arg(user.isEmpty() ? QString() : user + QLatin1Char('@'), database_, folder_.path(),
            peer == QLatin1String("postgres") ? QString() : QStringLiteral("&requirepeer=") + peer);
}

} // namespace r11::test

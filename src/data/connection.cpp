#include "connection.h"

#include "base/eightbittext.h"
#include "base/errors.h"
#include "base/secrets.h"
#include "base/smallfile.h"
#include "drivermessage.h"
#include "serveraddress.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <unistd.h>
#include <utility>

namespace r11::data {

// How long a session made again after a loss waits for a restarting server.
constexpr std::chrono::milliseconds kLongestReconnectWait {30000};

namespace {

const QString kEmbeddedPrefix = QStringLiteral("sqlite:");

QString nextConnectionName()
{
    // Qt keeps connections in one process-wide registry; a host may hold two
    // copies of this code (a statically linked tool and the plug-in), so the
    // name carries this copy's own address as well as a count.
    static std::atomic<int> counter {0};
    return QStringLiteral("r11-connection-%1-%2").arg(quintptr(&counter), 0, 16).arg(++counter);
}

// The embedded database's file name as its bytes on disk, made absolute.
// Opening must never create a missing file: it must be there, be a file, and
// be readable; whatever it is instead is said in the message.
QByteArray embeddedFile(const QString &path, const QByteArray &codeset)
{
    const std::optional<QByteArray> name = encodeEightBit(path, codeset);
    const RegularFile file = path.isEmpty() || !name ? RegularFile {-1, true, {}, ENOENT} : openRegularFile(*name);
    if (file.fd >= 0)
        ::close(file.fd);
    else if (file.missing)
        throw DatabaseError(QStringLiteral("Banco de dados não encontrado: %1").arg(path));
    else if (file.error == EACCES || file.error == EPERM)
        throw DatabaseError(QStringLiteral("O banco de dados de planta %1 %2. Peça a quem administra esta máquina "
                                           "acesso de leitura e escrita ao arquivo.")
                                .arg(path, file.refusal));
    else if (file.error == 0)
        throw DatabaseError(QStringLiteral("O banco de dados de planta %1 %2. Informe o arquivo do banco de dados "
                                           "(sqlite:<arquivo>).")
                                .arg(path, file.refusal));
    else
        throw DatabaseError(QStringLiteral("O banco de dados de planta %1 %2. Confira o arquivo e o disco e tente de "
                                           "novo.")
                                .arg(path, file.refusal));
    if (name->startsWith('/'))
        return *name;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here))
        throw DatabaseError(
            QStringLiteral("Banco de dados não encontrado: %1 (a pasta atual não pôde ser lida)").arg(path));
    return QByteArray(here) + '/' + *name;
}

const QString kProductionDriver = QStringLiteral("QOCI");
const QString kServerDriver = QStringLiteral("QPSQL");

// The production server's error number: the driver's native code, or the
// number of the first "ORA-nnnnn" in its text.
int serverErrorNumber(const QSqlError &error)
{
    bool ok = false;
    const int native = error.nativeErrorCode().trimmed().toInt(&ok);
    if (ok)
        return native;
    static const QRegularExpression ora(QStringLiteral("ORA-(\\d{5})"));
    const QRegularExpressionMatch m = ora.match(error.databaseText() + QLatin1Char(' ') + error.driverText());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Wipes a secret held only here before its memory is given back.
void wipe(QString &secret)
{
    if (!secret.isDetached())
        return; // another copy shares the text: wiping would change it
    std::fill(secret.begin(), secret.end(), QChar());
    secret.clear();
}
} // namespace

bool Connection::isConnectionLoss(const QString &driverName, const QSqlError &error)
{
    if (driverName == kServerDriver) {
        // Connection exceptions, and the server shutting the session down,
        // crashing or not yet accepting it.
        const QString state = error.nativeErrorCode().trimmed();
        return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01")
            || state == QLatin1String("57P02") || state == QLatin1String("57P03");
    }
    if (driverName != kProductionDriver)
        return false;
    // End-of-file on the channel, not connected, not logged on, session killed,
    // idle time and connect time exceeded, lost contact, instance terminated,
    // and the network layer's closed and lost connections.
    static const QSet<int> lost {3113, 3114, 1012, 28, 2396, 2399, 3135, 1092, 12537, 12547, 12571};
    return lost.contains(serverErrorNumber(error));
}

QStringList Connection::namedTexts() const
{
    const QString server = param(kDatabase);
    QStringList named {server, param(kUserName)};
    if (server.startsWith(kEmbeddedPrefix, Qt::CaseInsensitive)) {
        const QString path = server.mid(kEmbeddedPrefix.size());
        const QFileInfo file(path);
        named << path << file.absoluteFilePath() << file.canonicalFilePath();
    }
    return named;
}

QString Connection::shown(const QString &driverText, const QString &instead) const
{
    return withoutSecrets(driverText, {param(kPassword)}, instead, namedTexts());
}

void Connection::checkShown(const DatabaseError &error, const QString &instead) const
{
    const QString message = shown(error.message(), instead);
    if (message != error.message())
        throw DatabaseError(message);
}

void Connection::raise(const QSqlError &error) const
{
    // A statement given up on for want of an answer is not run again: the
    // network or the server that stalled would most likely stall it again.
    if (dialect_)
        if (const QString why = dialect_->abandoned(); !why.isEmpty())
            throw DatabaseError(why);
    const QString message = shown(errorMessage(driverMessage(error)),
        QStringLiteral("O banco de dados recusou o comando; a mensagem dele foi omitida porque continha a senha."));
    if (isConnectionLoss(db_.isValid() ? db_.driverName() : QString(), error) || (dialect_ && dialect_->sessionLost()))
        throw ConnectionLost(message);
    throw DatabaseError(message);
}

Connection::Connection(QObject *parent) : QObject(parent), connectionName_(nextConnectionName()) {}

Connection::~Connection()
{
    close();
    if (auto it = params_.find(kPassword.toUpper()); it != params_.end())
        wipe(it->second.second);
}

void Connection::setParam(const QString &name, const QString &value)
{
    const QString key = name.toUpper();
    auto it = params_.find(key);
    if (it != params_.end() && it->second.second == value)
        return;
    close();
    if (it != params_.end() && key == kPassword.toUpper())
        wipe(it->second.second);
    params_[key] = {name, value};
}

void Connection::removeParam(const QString &name)
{
    auto it = params_.find(name.toUpper());
    if (it == params_.end())
        return;
    close();
    if (it->first == kPassword.toUpper())
        wipe(it->second.second);
    params_.erase(it);
}

QString Connection::param(const QString &name) const
{
    auto it = params_.find(name.toUpper());
    return it == params_.end() ? QString() : it->second.second;
}

bool Connection::hasParam(const QString &name) const
{
    return params_.count(name.toUpper()) > 0;
}

void Connection::setAfterConnect(std::function<void(Connection &)> handler)
{
    afterConnect_ = std::move(handler);
}

bool Connection::isOpen() const
{
    return open_;
}

void Connection::open()
{
    if (open_)
        return;
    const QString server = param(kDatabase);
    const QString user = param(kUserName);
    const QString password = param(kPassword);

    if (server.isEmpty())
        throw DatabaseError(QStringLiteral("O nome do servidor (SERVER NAME) está vazio: informe o identificador de "
                                           "conexão do banco de produção, postgresql://SERVIDOR/BANCO para um "
                                           "servidor PostgreSQL, ou sqlite:<arquivo> para o banco embutido."));
    if (server.front().isSpace() || server.back().isSpace())
        throw DatabaseError(QStringLiteral("O nome do servidor (SERVER NAME) \"%1\" começa ou termina com espaço; "
                                           "escreva-o sem espaços em volta.")
                                .arg(server));

    std::unique_ptr<Dialect> dialect;
    QSqlDatabase db;
    std::optional<ServerEnvironmentShield> shield;
    if (server.startsWith(kEmbeddedPrefix, Qt::CaseInsensitive)) {
        const QString path = server.mid(kEmbeddedPrefix.size());
        const QByteArray file = embeddedFile(path, fileNameCodeset_);
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
            throw DatabaseError(
                QStringLiteral("O driver QSQLITE do Qt não está instalado (pacote libqt6sql6-sqlite)."));
        if (!embeddedDialectFactory())
            throw DatabaseError(QStringLiteral("O banco de dados embutido não está disponível neste programa."));
        dialect = embeddedDialectFactory()();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        // The name's bytes as they are on disk, percent-encoded in the URI: whatever
        // character set they are in, SQLite opens those bytes and no others.
        db.setDatabaseName(
            QStringLiteral("file:") + QString::fromLatin1(file.toPercentEncoding("/")) + QStringLiteral("?mode=rw"));
        // How long a session waits for a lock is the embedded dialect's to say, at attach.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    } else if (ServerAddress::isServerAddress(server)) {
        const ServerAddress address = ServerAddress::parse(server);
        if (!address.user.isEmpty() && !user.isEmpty() && address.user.compare(user, Qt::CaseInsensitive) != 0)
            throw DatabaseError(QStringLiteral("O endereço do servidor (SERVER NAME) nomeia o usuário %1, mas USER "
                                               "NAME é %2: informe o usuário só em USER NAME.")
                                    .arg(address.user, user));
        if (!QSqlDatabase::isDriverAvailable(kServerDriver))
            throw DatabaseError(QStringLiteral("O driver QPSQL do Qt para o servidor PostgreSQL não está instalado "
                                               "(pacote libqt6sql6-psql)."));
        if (!serverDialectFactory())
            throw DatabaseError(QStringLiteral("O servidor PostgreSQL não está disponível neste programa."));
        dialect = serverDialectFactory()();
        db = QSqlDatabase::addDatabase(kServerDriver, connectionName_);
        db.setHostName(address.host);
        // The port (or ports) go with the options: Qt's driver takes one number.
        db.setDatabaseName(address.database);
        db.setUserName(dialect->loginName(user.isEmpty() ? address.user : user));
        db.setPassword(password);
        db.setConnectOptions(address.driverOptions());
        shield.emplace();
    } else {
        if (!QSqlDatabase::isDriverAvailable(kProductionDriver))
            throw DatabaseError(
                QStringLiteral("O driver QOCI do Qt para o banco de produção (servidor \"%1\") não está "
                               "instalado: coloque o plug-in libqsqloci.so, compilado para este Qt 6, na "
                               "pasta sqldrivers dos plug-ins do Qt, com o cliente do banco instalado.")
                    .arg(server));
        db = QSqlDatabase::addDatabase(kProductionDriver, connectionName_);
        db.setDatabaseName(server);
        db.setUserName(user);
        db.setPassword(password);
    }

    auto discard = [&] {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
    };
    // A session made again after a loss waits, within a bound, for a server
    // that is restarting (stopping, starting, or not listening yet).
    QElapsedTimer waited;
    waited.start();
    std::chrono::milliseconds pause {250};
    while (!db.open() && reconnecting_ > 0 && dialect && dialect->mayComeBack(driverMessage(db.lastError()))
        && waited.elapsed() + pause.count() <= kLongestReconnectWait.count()) {
        QThread::msleep(static_cast<unsigned long>(pause.count()));
        pause = std::min(pause * 2, std::chrono::milliseconds(4000));
    }
    if (!db.isOpen()) {
        const QString driverText = driverMessage(db.lastError());
        const QString message = shown(dialect ? dialect->errorMessage(driverText) : driverText,
            QStringLiteral("Não foi possível conectar ao banco de dados; a mensagem do servidor foi omitida porque "
                           "continha a senha."));
        discard();
        throw DatabaseError(
            message.isEmpty() ? QStringLiteral("Não foi possível conectar ao banco de dados.") : message);
    }
    if (dialect) {
        try {
            dialect->attach(db, user, password);
        } catch (const DatabaseError &e) {
            discard();
            checkShown(e,
                QStringLiteral("O banco de dados recusou a conexão; a mensagem dele foi omitida porque "
                               "continha a senha."));
            throw;
        } catch (...) {
            discard();
            throw;
        }
    }

    db_ = db;
    db = QSqlDatabase(); // the one handle left is db_, so that a failed set-up can remove the connection
    dialect_ = std::move(dialect);
    open_ = true;
    ++connectCount_;
    sessionStartedAt_ = statementsRun_;
    emit opened();
    if (!afterConnect_)
        return;
    // A session without its role, date settings or company would fail or,
    // worse, answer for the wrong company: until the set-up has run to the end
    // it is not connected, and the next open or statement sets it up again.
    settingUp_ = true;
    try {
        afterConnect_(*this);
    } catch (...) {
        settingUp_ = false;
        close();
        throw;
    }
    settingUp_ = false;
}

namespace {

// One more of something under way while it lives.
struct ScopedCount {
    int &count;
    explicit ScopedCount(int &c) : count(c) { ++count; }
    ~ScopedCount() { --count; }
};

} // namespace

void Connection::runOnSession(const std::function<void(QSqlDatabase &)> &work)
{
    // The set-up's own statements are not retried: a loss there fails the open.
    // Inside work that needs one session (inOneSession) a loss after the work's
    // first statement goes up to it: a statement run again alone on a new
    // session would miss what the earlier ones left.
    const bool wasOpen = open_ && !settingUp_;
    const auto watched = [&] {
        QSqlDatabase &db = database();
        const std::unique_ptr<StatementWatch> watch = dialect_ ? dialect_->watchStatement() : nullptr;
        work(db);
    };
    try {
        watched();
    } catch (const ConnectionLost &) {
        if (settingUp_)
            throw;
        close();
        // Within work of one session, a statement is run again here only when
        // it is the work's first: nothing the work left is lost with the session.
        if (!wasOpen || (oneSessionDepth_ > 0 && statementsRun_ != oneSessionStart_))
            throw; // the session this very call opened is gone already, or the caller runs it again
        const ScopedCount reconnecting(reconnecting_);
        watched();
    }
    ++statementsRun_;
}

void Connection::inOneSession(const std::function<void()> &work)
{
    const auto runOnce = [&] {
        const ScopedCount depth(oneSessionDepth_);
        const quint64 outerStart = std::exchange(oneSessionStart_, statementsRun_);
        const auto restore = qScopeGuard([&] { oneSessionStart_ = outerStart; });
        work();
    };
    const quint64 start = statementsRun_;
    try {
        runOnce();
        if (sessionStartedAt_ <= start)
            return; // every statement of the work ran on the session it started with
    } catch (const ConnectionLost &) {
        if (oneSessionDepth_ > 0)
            throw; // within other work of one session: that work runs again
    }
    // The session was lost, or renewed on the way, and what the first
    // statements left went with it: the whole work once more on a new
    // session, never more.
    const auto again = [] {
        return DatabaseError(QStringLiteral("A conexão com o banco de dados caiu de novo durante a operação; "
                                            "tente outra vez."));
    };
    const ScopedCount reconnecting(reconnecting_);
    const quint64 restart = statementsRun_;
    try {
        runOnce();
    } catch (const ConnectionLost &) {
        throw again();
    }
    if (sessionStartedAt_ > restart)
        throw again();
}

void Connection::close()
{
    if (!open_)
        return;
    if (dialect_)
        dialect_->detach(db_);
    db_.close();
    db_ = QSqlDatabase();
    dialect_.reset();
    QSqlDatabase::removeDatabase(connectionName_);
    open_ = false;
    emit closed();
}

QSqlDatabase &Connection::database()
{
    if (!open_)
        open();
    return db_;
}

const Dialect *Connection::dialect() const
{
    return dialect_.get();
}

Dialect *Connection::dialect()
{
    return dialect_.get();
}

QString Connection::rewrite(const QString &sql) const
{
    return dialect_ ? dialect_->rewrite(sql) : sql;
}

QVariant Connection::bindValue(const QVariant &value) const
{
    return dialect_ ? dialect_->bindValue(value) : value;
}

QString Connection::errorMessage(const QString &driverMessage) const
{
    return dialect_ ? dialect_->errorMessage(driverMessage) : driverMessage;
}

void Connection::inOneTransaction(const std::function<void()> &work)
{
    if (inTransaction_) {
        work(); // nested: joins the outer transaction
        return;
    }
    QSqlDatabase &db = database();
    if (!db.transaction()) {
        work(); // a driver without transactions: each statement commits itself
        return;
    }
    inTransaction_ = true;
    const int session = connectCount_;
    auto commit = [&] {
        inTransaction_ = false;
        // A renewed session took the transaction with it; its own statements committed themselves.
        if (connectCount_ != session || !open_)
            return;
        if (!db_.commit()) {
            const QString message = shown(errorMessage(driverMessage(db_.lastError())),
                QStringLiteral("O banco de dados não confirmou a transação; a mensagem dele foi omitida porque "
                               "continha a senha."));
            db_.rollback();
            throw DatabaseError(
                message.isEmpty() ? QStringLiteral("Não foi possível confirmar a transação.") : message);
        }
    };
    try {
        work();
    } catch (...) {
        try {
            commit();
        } catch (...) {
        }
        throw;
    }
    commit();
}

} // namespace r11::data

#include "connection.h"

#include "base/errors.h"

#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <atomic>

namespace r11::data {

namespace {

const QString kEmbeddedPrefix = QStringLiteral("sqlite:");

QString nextConnectionName()
{
    // Qt keeps connections in one process-wide registry; a host may hold two
    // copies of this code (a statically linked tool and the plug-in), so the
    // name carries this copy's own address as well as a count.
    static std::atomic<int> counter{0};
    return QStringLiteral("r11-connection-%1-%2").arg(quintptr(&counter), 0, 16).arg(++counter);
}

QString driverMessage(const QSqlError &error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

} // namespace

Connection::Connection(QObject *parent)
    : QObject(parent), connectionName_(nextConnectionName())
{
}

Connection::~Connection() { close(); }

void Connection::setParam(const QString &name, const QString &value)
{
    const QString key = name.toUpper();
    auto it = params_.find(key);
    if (it != params_.end() && it->second.second == value)
        return;
    close();
    params_[key] = {name, value};
}

void Connection::removeParam(const QString &name)
{
    auto it = params_.find(name.toUpper());
    if (it == params_.end())
        return;
    close();
    params_.erase(it);
}

QString Connection::param(const QString &name) const
{
    auto it = params_.find(name.toUpper());
    return it == params_.end() ? QString() : it->second.second;
}

bool Connection::hasParam(const QString &name) const { return params_.count(name.toUpper()) > 0; }

void Connection::setAfterConnect(std::function<void(Connection &)> handler) { afterConnect_ = std::move(handler); }

bool Connection::isOpen() const { return open_; }

void Connection::open()
{
    if (open_)
        return;
    const QString server = param(kDatabase);
    const QString user = param(kUserName);
    const QString password = param(kPassword);

    std::unique_ptr<Dialect> dialect;
    QSqlDatabase db;
    if (server.startsWith(kEmbeddedPrefix, Qt::CaseInsensitive)) {
        const QString path = server.mid(kEmbeddedPrefix.size());
        // Opening must never create a missing file: check first, then open read-write only.
        const QFileInfo file(path);
        if (path.isEmpty() || !file.exists() || !file.isFile())
            throw DatabaseError(QStringLiteral("Banco de dados não encontrado: %1").arg(path));
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
            throw DatabaseError(QStringLiteral("O driver QSQLITE do Qt não está instalado (pacote libqt6sql6-sqlite)."));
        if (!embeddedDialectFactory())
            throw DatabaseError(QStringLiteral("O banco de dados embutido não está disponível neste programa."));
        dialect = embeddedDialectFactory()();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=3000"));
    } else {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
            throw DatabaseError(QStringLiteral("O driver QOCI do Qt para o banco de produção não está instalado "
                                               "(instale o plug-in QOCI do Qt 6 e o cliente do banco)."));
        db = QSqlDatabase::addDatabase(QStringLiteral("QOCI"), connectionName_);
        db.setDatabaseName(server);
        db.setUserName(user);
        db.setPassword(password);
    }

    auto discard = [&] {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
    };
    if (!db.open()) {
        const QString message = driverMessage(db.lastError());
        discard();
        throw DatabaseError(message.isEmpty() ? QStringLiteral("Não foi possível conectar ao banco de dados.") : message);
    }
    if (dialect) {
        try {
            dialect->attach(db, user, password);
        } catch (...) {
            discard();
            throw;
        }
    }

    db_ = db;
    dialect_ = std::move(dialect);
    open_ = true;
    ++connectCount_;
    emit opened();
    if (afterConnect_)
        afterConnect_(*this); // a failure here leaves the connection open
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

const Dialect *Connection::dialect() const { return dialect_.get(); }

QString Connection::rewrite(const QString &sql) const { return dialect_ ? dialect_->rewrite(sql) : sql; }

QVariant Connection::bindValue(const QVariant &value) const { return dialect_ ? dialect_->bindValue(value) : value; }

QString Connection::errorMessage(const QString &driverMessage) const
{
    return dialect_ ? dialect_->errorMessage(driverMessage) : driverMessage;
}

void Connection::inOneTransaction(const std::function<void()> &work)
{
    QSqlDatabase &db = database();
    if (inTransaction_ || !db.transaction()) {
        work(); // already inside one, or a driver without transactions: each statement commits itself
        return;
    }
    inTransaction_ = true;
    auto commit = [&] {
        inTransaction_ = false;
        if (!db.commit()) {
            const QString message = errorMessage(driverMessage(db.lastError()));
            db.rollback();
            throw DatabaseError(message.isEmpty() ? QStringLiteral("Não foi possível confirmar a transação.") : message);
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

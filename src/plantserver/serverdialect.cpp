#include "serverdialect.h"

#include "base/errors.h"
#include "clientlibrary.h"
#include "data/connection.h"
#include "plantdb/username.h"
#include "poolerprobe.h"
#include "rolefunctions.h"
#include "roleproof.h"
#include "serverlink.h"
#include "servermessages.h"
#include "sql/dialectrewriter.h"
#include "statementdeadline.h"

#include <QSqlDriver>

namespace r11::plantserver {

namespace {

const QString kLoginRefused = QStringLiteral("Usuário ou senha inválidos; conexão recusada.");
// How long a statement waits for a lock that another session holds on the plant's tables.
constexpr int kLockWaitSeconds = 10;

// Every statement runs in a transaction that enables the role again first:
// the server keeps an enabled role only to the end of a transaction, so none
// is left on a server connection that a pooler hands to another client.
class RoleTransaction : public data::StatementWatch {
public:
    RoleTransaction(
        std::unique_ptr<data::StatementWatch> deadline, ServerLink &link, PGconn *conn, const QString &token)
        : deadline_(std::move(deadline)), link_(link)
    {
        if (pq().transactionStatus(conn) == PQTRANS_IDLE) {
            link_.execute(QStringLiteral("BEGIN"));
            began_ = true;
        }
        if (token.isEmpty())
            return;
        try {
            link_.query(QStringLiteral("SELECT r11.r11_resume_role($1)"), {token});
        } catch (...) {
            if (began_) {
                try {
                    link_.execute(QStringLiteral("ROLLBACK"));
                } catch (...) {
                }
            }
            throw;
        }
    }
    ~RoleTransaction() override
    {
        if (!began_)
            return;
        try {
            link_.execute(QStringLiteral("COMMIT")); // after a failure, the server rolls back
        } catch (...) {
            // The statement's own failure says what happened to the session.
        }
    }

private:
    std::unique_ptr<data::StatementWatch> deadline_;
    ServerLink &link_;
    bool began_ = false;
};

} // namespace

QString loginName(const QString &user)
{
    // ASCII letters only, as the plant folds names (see UserName).
    QString login = plantdb::UserName::stored(user);
    for (QChar &c : login)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return login;
}

ServerDialect::ServerDialect() = default;
ServerDialect::~ServerDialect() = default;

void ServerDialect::attach(QSqlDatabase &db, const QString &user, const QString &password)
{
    Q_UNUSED(user);
    Q_UNUSED(password); // the server checked both when it let the session in
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the handle's type by the typedef or by the struct behind it.
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        throw DatabaseError(QStringLiteral("A conexão não é de um servidor PostgreSQL."));
    PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    // The server's notices are not for the plug-in's user.
    pq().setNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    link_ = std::make_unique<ServerLink>(conn);
    const QList<ServerLink::Row> plant = link_->query(QStringLiteral(
        "SELECT p.proname FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = 'r11' AND p.proname IN ('r11_set_role', 'r11_role_challenge', 'r11_open_session')"));
    if (plant.isEmpty())
        throw DatabaseError(QStringLiteral("O banco %1 do servidor não tem um banco de planta; crie-o com "
                                           "r11-plantdb create.")
                                .arg(db.databaseName()));
    if (plant.size() < 3)
        throw DatabaseError(QStringLiteral("O banco de planta %1 do servidor é de uma versão anterior deste programa; "
                                           "peça ao administrador que o crie de novo com r11-plantdb create.")
                                .arg(db.databaseName()));
    // The statements' texts are read as the rewriter reads them; a lock held
    // by another session is waited for a bounded time.
    // Every statement is bounded: by the server's own limit, and past it by
    // the client's, for a network that stops answering.
    const std::chrono::milliseconds limit = StatementDeadline::serverLimit();
    link_->execute(QStringLiteral("SET standard_conforming_strings = on; SET lock_timeout = '%1s'; "
                                  "SET statement_timeout = %2")
                       .arg(kLockWaitSeconds)
                       .arg(qint64(limit.count())));
    deadline_ = std::make_unique<StatementDeadline>(pq().socket(conn), StatementDeadline::clientLimit(limit));
    // The session's own lists, empty.
    link_->query(QStringLiteral("SELECT r11.r11_open_session()"));
    // Its settings above and Qt's prepared statements must stay with it.
    if (movesBetweenTransactions(*link_))
        throw DatabaseError(QString::fromUtf8(kMovedSession));
}

void ServerDialect::detach(QSqlDatabase &db)
{
    Q_UNUSED(db);
    deadline_.reset();
    link_.reset();
}

void ServerDialect::enableRole(const QString &role, const QString &password) const
{
    if (!link_)
        throw ConnectionLost(QStringLiteral("A sessão com o servidor não está aberta."));
    if (role.isEmpty()) {
        roleToken_.clear();
        link_->query(QStringLiteral("SELECT r11.r11_set_role(NULL, NULL, NULL)"));
        return;
    }
    // The password never leaves this process: the server's challenge is answered with a proof.
    const QList<ServerLink::Row> rows
        = link_->query(QStringLiteral("SELECT salt, iterations, nonce FROM r11.r11_role_challenge()"));
    RoleChallenge challenge;
    if (!rows.isEmpty() && rows.first().size() == 3) {
        challenge.salt = QByteArray::fromHex(rows.first().at(0).value_or(QString()).toLatin1());
        challenge.iterations = rows.first().at(1).value_or(QString()).toInt();
        challenge.nonce = QByteArray::fromHex(rows.first().at(2).value_or(QString()).toLatin1());
    }
    const QByteArray proof = roleProof(password, challenge);
    roleToken_.clear();
    const QList<ServerLink::Row> token = link_->query(QStringLiteral("SELECT r11.r11_set_role($1, $2, $3)"),
        {role, QString::fromLatin1(challenge.nonce.toHex()), QString::fromLatin1(proof.toHex())});
    if (!token.isEmpty() && !token.first().isEmpty())
        roleToken_ = token.first().first().value_or(QString());
}

QString ServerDialect::rewrite(const QString &sql) const
{
    if (auto it = rewritten_.constFind(sql); it != rewritten_.constEnd())
        return it.value();
    sql::RewriteContext ctx;
    ctx.target = sql::Target::Server;
    bool enablesRole = false;
    ctx.enableRole = [this, &enablesRole](const QString &role, const QString &password) {
        enablesRole = true;
        enableRole(role, password);
    };
    const QString result = sql::DialectRewriter(ctx).rewrite(sql);
    // A role statement must reach the server every time it is run.
    if (!enablesRole) {
        if (rewritten_.size() >= 512)
            rewritten_.clear();
        rewritten_.insert(sql, result);
    }
    return result;
}

QVariant ServerDialect::bindValue(const QVariant &value) const
{
    return data::canonicalBindValue(value);
}

QString ServerDialect::errorMessage(const QString &driverMessage) const
{
    QString text = driverMessage.trimmed();
    for (const char *label : {"ERROR:", "FATAL:"})
        if (text.startsWith(QLatin1String(label)))
            text = text.mid(int(qstrlen(label))).trimmed();
    // One answer for an unknown user and a wrong password, so that neither tells the other.
    if (text.contains(QLatin1String("password authentication failed"))
        || (text.startsWith(QLatin1String("role \"")) && text.contains(QLatin1String("does not exist")))
        || text.contains(QLatin1String("no password supplied")))
        return kLoginRefused;
    if (text.contains(QLatin1String("canceling statement due to lock timeout")))
        return QStringLiteral("O servidor esperou %1 s por uma tabela da planta que outra sessão trava (um LOCK "
                              "TABLE, um VACUUM FULL ou uma alteração em curso) e desistiu; tente de novo mais tarde "
                              "ou peça ao administrador do servidor que veja quem a trava (pg_locks).")
            .arg(kLockWaitSeconds);
    // Qt's driver appends its own line after the server's.
    if (const qsizetype cut = text.indexOf(QLatin1String("\nQPSQL:")); cut >= 0)
        text.truncate(cut);
    QString sqlState;
    text = withoutStateSuffix(text, &sqlState);
    // The client library's words when no session was made: one line, said to be that.
    if (text.startsWith(QLatin1String("connection to server")) || text.startsWith(QLatin1String("could not connect"))
        || text.startsWith(QLatin1String("could not translate host name")))
        return QStringLiteral("Não foi possível conectar ao servidor PostgreSQL: %1").arg(text.simplified());
    return plantMessage(sqlState, text);
}

QString ServerDialect::loginName(const QString &user) const
{
    return plantserver::loginName(user);
}

std::unique_ptr<data::StatementWatch> ServerDialect::watchStatement()
{
    if (!link_)
        return nullptr;
    // The deadline first: the transaction's own round trips are bounded too.
    std::unique_ptr<data::StatementWatch> deadline = deadline_ ? deadline_->watch() : nullptr;
    return std::make_unique<RoleTransaction>(std::move(deadline), *link_, link_->connection(), roleToken_);
}

QString ServerDialect::abandoned()
{
    return deadline_ ? deadline_->abandoned() : QString();
}

bool ServerDialect::mayComeBack(const QString &driverMessage) const
{
    // A server stopping or starting, or not listening yet.
    for (const char *text : {"the database system is shutting down", "the database system is starting up",
             "the database system is in recovery mode", "Connection refused", "No such file or directory"})
        if (driverMessage.contains(QLatin1String(text)))
            return true;
    return false;
}

bool ServerDialect::sessionLost() const
{
    return link_ && link_->isLost();
}

void ServerDialect::limitStatementTime(std::chrono::milliseconds limit)
{
    if (!link_)
        throw Error(QStringLiteral("A conexão com o servidor não está aberta."));
    link_->execute(QStringLiteral("SET statement_timeout = %1").arg(qint64(limit.count())));
}

std::function<void()> ServerDialect::canceller() const
{
    if (!link_)
        throw Error(QStringLiteral("A conexão com o servidor não está aberta."));
    return link_->canceller();
}

void install()
{
    data::setServerDialectFactory([] { return std::make_unique<ServerDialect>(); });
}

void limitStatementTime(data::Connection &connection, std::chrono::milliseconds limit)
{
    auto *dialect = dynamic_cast<ServerDialect *>(connection.dialect());
    if (!dialect)
        throw Error(QStringLiteral("A conexão não tem uma sessão aberta de um servidor PostgreSQL."));
    dialect->limitStatementTime(limit);
}

} // namespace r11::plantserver

namespace r11::plantserver {

std::function<void()> statementCanceller(data::Connection &connection)
{
    auto *dialect = dynamic_cast<ServerDialect *>(connection.dialect());
    if (!dialect)
        throw Error(QStringLiteral("A conexão não tem uma sessão aberta de um servidor PostgreSQL."));
    return dialect->canceller();
}

} // namespace r11::plantserver

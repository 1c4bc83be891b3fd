/*
 * Statements go out through libpq calls, and each result is turned into Qt values or an exception
 * before its memory is released. Failures during a statement meet in `fail`, which frees the
 * result and throws either a lost-connection error or a database error worded by `plantMessage`. A
 * link either opens its connection and closes it at destruction, or borrows one and leaves it
 * open; the work in between is the same for both.
 */
#include "serverlink.h"

#include "base/errors.h"
#include "clientlibrary.h"
#include "data/serveraddress.h"
#include "servermessages.h"

#include <memory>
#include <vector>

namespace r11::plantserver {

namespace {

struct ResultDeleter {
    void operator()(PGresult *r) const { pq().clear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Strips one severity label and the blanks around it: "FATAL:  no such user" becomes "no such
// user". Text without a label is only trimmed.
QString withoutLabel(QString text)
{
    text = text.trimmed();
    for (const char *label : {"ERROR:", "FATAL:", "PANIC:"})
        if (text.startsWith(QLatin1String(label)))
            return text.mid(int(qstrlen(label))).trimmed();
    return text;
}

} // namespace

// The result's primary field is preferred because it carries no label or detail lines. Without a
// result, or without that field, the connection's last error text is used and the state may be
// empty.
QString serverMessage(const PGresult *result, PGconn *conn, QString *sqlState)
{
    const char *primary = result ? pq().resultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (sqlState) {
        const char *state = result ? pq().resultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        *sqlState = state ? QString::fromLatin1(state) : QString();
    }
    if (primary)
        return QString::fromUtf8(primary);
    return withoutLabel(QString::fromUtf8(conn ? pq().errorMessage(conn) : ""));
}

ServerLink::ServerLink(const QByteArray &connectionString) : owned_(true)
{
    {
        const data::ServerEnvironmentShield shield;
        conn_ = pq().connectdb(connectionString.constData());
    }
    if (!conn_)
        throw DatabaseError(QStringLiteral("Sem memória para conectar ao servidor PostgreSQL."));
    if (pq().status(conn_) != CONNECTION_OK) {
        // The text belongs to the connection, so it is copied before `finish` frees it. The
        // destructor does not run when a constructor throws, hence the explicit close here.
        const QString message = withoutLabel(QString::fromUtf8(pq().errorMessage(conn_)));
        pq().finish(conn_);
        conn_ = nullptr;
        throw DatabaseError(QStringLiteral("Não foi possível conectar ao servidor PostgreSQL: %1").arg(message));
    }
    // Notices (an object that already exists, say) are not for the tool's user.
    pq().setNoticeProcessor(
        conn_, [](void *, const char *) {}, nullptr);
}

ServerLink::ServerLink(PGconn *borrowed) : conn_(borrowed), owned_(false) {}

ServerLink::~ServerLink()
{
    if (owned_ && conn_)
        pq().finish(conn_);
}

void ServerLink::fail(PGresult *result, const QString &what)
{
    QString state;
    // Message and state are copied out before `clear`, since both point into the result. A null
    // result is accepted: the words then come from the connection.
    const QString message = serverMessage(result, conn_, &state);
    pq().clear(result);
    // Besides a dead channel, class 08 and states such as 57P01 count as a lost session, even if
    // the channel still looks open.
    if (isLost() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P0")))
        throw ConnectionLost(message);
    const QString said = plantMessage(state, message);
    throw DatabaseError(what.isEmpty() ? said : QStringLiteral("%1: %2").arg(what, said));
}

void ServerLink::execute(const QString &sql)
{
    PGresult *r = pq().exec(conn_, sql.toUtf8().constData());
    const ExecStatusType status = r ? pq().resultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r, QString());
    pq().clear(r);
}

QList<ServerLink::Row> ServerLink::query(const QString &sql, const QList<std::optional<QString>> &parameters)
{
    std::vector<QByteArray> texts;
    std::vector<const char *> values;
    texts.reserve(size_t(parameters.size()));
    for (const std::optional<QString> &p : parameters) {
        // `texts` owns the bytes that `values` points to, so it must outlive the `execParams`
        // call. An absent parameter becomes a null pointer, while an empty string stays a real
        // empty value.
        texts.push_back(p ? p->toUtf8() : QByteArray());
        values.push_back(p ? texts.back().constData() : nullptr);
    }
    PGresult *raw = pq().execParams(
        conn_, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = raw ? pq().resultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(raw, QString());
    // Ownership passes to the guard only after the status check, because `fail` clears the raw
    // result itself.
    Result r(raw);
    QList<Row> rows;
    const int columns = pq().nfields(raw);
    for (int i = 0; i < pq().ntuples(raw); ++i) {
        Row row;
        // `getvalue` gives an empty string for NULL too, so `getisnull` has to tell the two apart.
        for (int c = 0; c < columns; ++c)
            row << (pq().getisnull(raw, i, c) ? std::nullopt
                                              : std::optional<QString>(QString::fromUtf8(pq().getvalue(raw, i, c))));
        rows << row;
    }
    return rows;
}

void ServerLink::copyIn(const QString &copyStatement, const std::function<bool(QByteArray &)> &next)
{
    PGresult *r = pq().exec(conn_, copyStatement.toUtf8().constData());
    if (!r || pq().resultStatus(r) != PGRES_COPY_IN)
        fail(r, QString());
    pq().clear(r);
    QByteArray buffer;
    bool more = true;
    while (more) {
        buffer.clear();
        more = next(buffer);
        if (!buffer.isEmpty() && pq().putCopyData(conn_, buffer.constData(), int(buffer.size())) != 1)
            break;
    }
    // A non-null text makes the server abort the COPY; null ends it normally.
    if (pq().putCopyEnd(conn_, more ? "interrompido" : nullptr) != 1)
        fail(nullptr, QString());
    Result end(pq().getResult(conn_));
    // Results must be read until null before the connection takes another command.
    while (PGresult *extra = pq().getResult(conn_))
        pq().clear(extra);
    // `release` hands the result to `fail`, avoiding a second clear by the guard.
    if (!end || pq().resultStatus(end.get()) != PGRES_COMMAND_OK)
        fail(end.release(), QString());
}

QByteArray ServerLink::passwordVerifier(const QString &login, const QString &password)
{
    char *verifier
        = pq().encryptPasswordConn(conn_, password.toUtf8().constData(), login.toUtf8().constData(), "scram-sha-256");
    if (!verifier)
        fail(nullptr, QStringLiteral("Não foi possível cifrar a senha"));
    QByteArray out(verifier);
    pq().freemem(verifier);
    return out;
}

QString ServerLink::identifier(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    char *quoted = pq().escapeIdentifier(conn_, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        fail(nullptr, QString());
    const QString out = QString::fromUtf8(quoted);
    pq().freemem(quoted);
    return out;
}

QString ServerLink::literal(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    char *quoted = pq().escapeLiteral(conn_, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        fail(nullptr, QString());
    const QString out = QString::fromUtf8(quoted);
    pq().freemem(quoted);
    return out;
}

std::function<void()> ServerLink::canceller() const
{
    // Copies of the returned function share one cancel handle, freed with the last copy. Without a
    // connection the function does nothing.
    std::shared_ptr<PGcancel> cancel(conn_ ? pq().getCancel(conn_) : nullptr, [](PGcancel *c) {
        if (c)
            pq().freeCancel(c);
    });
    return [cancel] {
        char error[256];
        if (cancel)
            pq().cancel(cancel.get(), error, int(sizeof error));
    };
}

bool ServerLink::isLost() const
{
    // Reads the client's local status without a round trip, so a vanished server shows only after
    // a call has failed.
    return !conn_ || pq().status(conn_) == CONNECTION_BAD;
}

} // namespace r11::plantserver

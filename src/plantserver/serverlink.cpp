#include "serverlink.h"

#include "base/errors.h"

#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace r11::plantserver {

namespace {

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString withoutLabel(QString text)
{
    text = text.trimmed();
    for (const char *label : {"ERROR:", "FATAL:", "PANIC:"})
        if (text.startsWith(QLatin1String(label)))
            return text.mid(int(qstrlen(label))).trimmed();
    return text;
}

} // namespace

QString serverMessage(const PGresult *result, PGconn *conn, QString *sqlState)
{
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (sqlState) {
        const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        *sqlState = state ? QString::fromLatin1(state) : QString();
    }
    if (primary)
        return QString::fromUtf8(primary);
    return withoutLabel(QString::fromUtf8(conn ? PQerrorMessage(conn) : ""));
}

ServerLink::ServerLink(const QByteArray &connectionString)
    : conn_(PQconnectdb(connectionString.constData())), owned_(true)
{
    if (!conn_)
        throw DatabaseError(QStringLiteral("Sem memória para conectar ao servidor PostgreSQL."));
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString message = withoutLabel(QString::fromUtf8(PQerrorMessage(conn_)));
        PQfinish(conn_);
        conn_ = nullptr;
        throw DatabaseError(QStringLiteral("Não foi possível conectar ao servidor PostgreSQL: %1").arg(message));
    }
    // Notices (an object that already exists, say) are not for the tool's user.
    PQsetNoticeProcessor(
        conn_, [](void *, const char *) {}, nullptr);
}

ServerLink::ServerLink(PGconn *borrowed) : conn_(borrowed), owned_(false) {}

ServerLink::~ServerLink()
{
    if (owned_ && conn_)
        PQfinish(conn_);
}

void ServerLink::fail(PGresult *result, const QString &what)
{
    QString state;
    const QString message = serverMessage(result, conn_, &state);
    PQclear(result);
    if (isLost() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P0")))
        throw ConnectionLost(message);
    throw DatabaseError(what.isEmpty() ? message : QStringLiteral("%1: %2").arg(what, message));
}

void ServerLink::execute(const QString &sql)
{
    PGresult *r = PQexec(conn_, sql.toUtf8().constData());
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r, QString());
    PQclear(r);
}

QList<ServerLink::Row> ServerLink::query(const QString &sql, const QList<std::optional<QString>> &parameters)
{
    std::vector<QByteArray> texts;
    std::vector<const char *> values;
    texts.reserve(size_t(parameters.size()));
    for (const std::optional<QString> &p : parameters) {
        texts.push_back(p ? p->toUtf8() : QByteArray());
        values.push_back(p ? texts.back().constData() : nullptr);
    }
    PGresult *raw = PQexecParams(
        conn_, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(raw, QString());
    Result r(raw);
    QList<Row> rows;
    const int columns = PQnfields(raw);
    for (int i = 0; i < PQntuples(raw); ++i) {
        Row row;
        for (int c = 0; c < columns; ++c)
            row << (PQgetisnull(raw, i, c) ? std::nullopt
                                           : std::optional<QString>(QString::fromUtf8(PQgetvalue(raw, i, c))));
        rows << row;
    }
    return rows;
}

void ServerLink::copyIn(const QString &copyStatement, const std::function<bool(QByteArray &)> &next)
{
    PGresult *r = PQexec(conn_, copyStatement.toUtf8().constData());
    if (!r || PQresultStatus(r) != PGRES_COPY_IN)
        fail(r, QString());
    PQclear(r);
    QByteArray buffer;
    bool more = true;
    while (more) {
        buffer.clear();
        more = next(buffer);
        if (!buffer.isEmpty() && PQputCopyData(conn_, buffer.constData(), int(buffer.size())) != 1)
            break;
    }
    if (PQputCopyEnd(conn_, more ? "interrompido" : nullptr) != 1)
        fail(nullptr, QString());
    Result end(PQgetResult(conn_));
    while (PGresult *extra = PQgetResult(conn_))
        PQclear(extra);
    if (!end || PQresultStatus(end.get()) != PGRES_COMMAND_OK)
        fail(end.release(), QString());
}

QByteArray ServerLink::passwordVerifier(const QString &login, const QString &password)
{
    char *verifier
        = PQencryptPasswordConn(conn_, password.toUtf8().constData(), login.toUtf8().constData(), "scram-sha-256");
    if (!verifier)
        fail(nullptr, QStringLiteral("Não foi possível cifrar a senha"));
    QByteArray out(verifier);
    PQfreemem(verifier);
    return out;
}

QString ServerLink::identifier(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    char *quoted = PQescapeIdentifier(conn_, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        fail(nullptr, QString());
    const QString out = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return out;
}

QString ServerLink::literal(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    char *quoted = PQescapeLiteral(conn_, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        fail(nullptr, QString());
    const QString out = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return out;
}

bool ServerLink::isLost() const
{
    return !conn_ || PQstatus(conn_) == CONNECTION_BAD;
}

} // namespace r11::plantserver

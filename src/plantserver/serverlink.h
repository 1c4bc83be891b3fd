#pragma once
// One connection to the PostgreSQL server through its client library, for
// what Qt's driver cannot do: values sent apart from the statement text (a
// password never enters a text that a server log or statement view shows),
// COPY for bulk loading, and password verifiers made on the client.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace r11::plantserver {

class ServerLink {
public:
    // Connects with a connection string; throws r11::DatabaseError.
    explicit ServerLink(const QByteArray &connectionString);
    // Works on a connection that another owner (Qt's driver) keeps.
    explicit ServerLink(PGconn *borrowed);
    PGconn *connection() const { return conn_; }
    ~ServerLink();
    ServerLink(const ServerLink &) = delete;
    ServerLink &operator=(const ServerLink &) = delete;

    // Runs a text of one or more statements without parameters.
    void execute(const QString &sql);
    // Runs one statement with its parameters ($1, $2, ...; null when
    // absent) and returns its rows, each value a text or null.
    using Row = QList<std::optional<QString>>;
    QList<Row> query(const QString &sql, const QList<std::optional<QString>> &parameters = {});
    // COPY ... FROM STDIN: `next` appends lines of COPY text to its buffer
    // and returns false when there are no more.
    void copyIn(const QString &copyStatement, const std::function<bool(QByteArray &)> &next);
    // The verifier the server stores for a login's password (SCRAM), made
    // here so that the password itself never reaches the server.
    QByteArray passwordVerifier(const QString &login, const QString &password);
    // Identifiers and literals quoted by the client library.
    QString identifier(const QString &name);
    QString literal(const QString &value);

    // The connection's channel is gone.
    bool isLost() const;
    // Something that asks the server to cancel this connection's running
    // statement; it may be called from any thread, while the link lives.
    std::function<void()> canceller() const;

private:
    [[noreturn]] void fail(PGresult *result, const QString &what);
    PGconn *conn_ = nullptr;
    bool owned_ = false;
};

// The server's words for a failure, without the "ERROR:" label, plus the
// SQLSTATE when asked for.
QString serverMessage(const PGresult *result, PGconn *conn, QString *sqlState = nullptr);

} // namespace r11::plantserver

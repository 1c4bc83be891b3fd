/*
 * Finds out whether a session changes server process between transactions.
 * movesBetweenTransactions asks for the process, lets a second connection with the same options
 * hold a transaction open, and asks again. SecondClient owns that connection and closes it when
 * destroyed. When the second client gets no transaction, the answer is false, the same as for no
 * pooler.
 */
#include "poolerprobe.h"

#include "clientlibrary.h"
#include "data/serveraddress.h"
#include "serverlink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <poll.h>

namespace r11::plantserver {

namespace {

int serverProcess(ServerLink &link)
{
    const QList<ServerLink::Row> rows = link.query(QStringLiteral("SELECT pg_backend_pid()"));
    return rows.isEmpty() || rows.first().isEmpty() ? 0 : rows.first().first().value_or(QString()).toInt();
}

// The session's own connection options (the password among them), for a second connection alike.
QByteArray sameOptions(PGconn *conn)
{
    // Builds a keyword='value' string for connectdb. Empty options are left out, so the library's
    // defaults apply to them.
    QByteArray options;
    PQconninfoOption *all = pq().conninfo(conn);
    if (!all)
        return options;
    for (PQconninfoOption *o = all; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        QByteArray value(o->val);
        // Backslashes go first: a'b\c becomes a\'b\\c. In the other order the backslash put before
        // the quote would be doubled, and the quote would end the value.
        value.replace("\\", "\\\\").replace("'", "\\'");
        options += QByteArray(o->keyword) + "='" + value + "' ";
    }
    pq().conninfoFree(all);
    return options;
}

// Opens a transaction on a second connection and keeps it open while the
// object lives; false when it could not within kProbeWaitMs.
class SecondClient {
public:
    // An early return leaves inTransaction_ false; the object is still constructed, so the
    // destructor closes the connection.
    explicit SecondClient(const QByteArray &options)
    {
        {
            const data::ServerEnvironmentShield shield;
            conn_ = pq().connectdb(options.constData());
        }
        if (!conn_ || pq().status(conn_) != CONNECTION_OK || !pq().sendQuery(conn_, "BEGIN; SELECT 1"))
            return;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kProbeWaitMs) {
            if (!pq().consumeInput(conn_))
                return;
            if (!pq().isBusy(conn_)) {
                bool failed = false;
                // The two commands give two results, one for BEGIN and one with the row of SELECT.
                // Both must succeed, and reading goes on until null, which ends the query.
                while (PGresult *r = pq().getResult(conn_)) {
                    const ExecStatusType status = pq().resultStatus(r);
                    failed = failed || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK);
                    pq().clear(r);
                }
                inTransaction_ = !failed;
                return;
            }
            pollfd fd {pq().socket(conn_), POLLIN, 0};
            ::poll(&fd, 1, int(kProbeWaitMs - timer.elapsed()) > 0 ? int(kProbeWaitMs - timer.elapsed()) : 0);
        }
    }
    ~SecondClient()
    {
        if (conn_)
            pq().finish(conn_); // the pooler ends its transaction
    }
    SecondClient(const SecondClient &) = delete;
    SecondClient &operator=(const SecondClient &) = delete;
    bool inTransaction() const { return inTransaction_; }

private:
    PGconn *conn_ = nullptr;
    bool inTransaction_ = false;
};

} // namespace

bool movesBetweenTransactions(ServerLink &link)
{
    // If libpq was told process 100 at login and the query answers 200, something stands between.
    // Equal numbers end the probe without a second connection.
    const int before = serverProcess(link);
    if (before == 0 || pq().backendPID(link.connection()) == before)
        return false; // no pooler between
    // Must outlive the last query below: its open transaction is what keeps the first server
    // process taken.
    const SecondClient other(sameOptions(link.connection()));
    if (!other.inTransaction())
        return false;
    return serverProcess(link) != before;
}

} // namespace r11::plantserver

/*
 * Loads libpq at run time and hands out its functions through one table of pointers. The first
 * call of pq() runs load, which opens the library and looks up each entry by name; later calls
 * return the same table. A missing library or a missing function ends in a DatabaseError, so a
 * caller that gets the table can call its entries without testing them for null.
 */
#include "clientlibrary.h"

#include "base/errors.h"

#include <dlfcn.h>

namespace r11::plantserver {

namespace {

constexpr const char *kLibrary = "libpq.so.5";

ClientLibrary load()
{
    // RTLD_NOW resolves the library's own symbols here, so a broken installation fails at this
    // line and not in the middle of a later call. RTLD_LOCAL keeps its symbols from being used to
    // resolve those of libraries loaded afterwards.
    void *handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw DatabaseError(QStringLiteral("A biblioteca cliente do PostgreSQL (%1) não pôde ser carregada: %2")
                                .arg(QLatin1String(kLibrary), QString::fromLocal8Bit(dlerror())));
    ClientLibrary l {};
    // The cast takes its type from the field, which has it from libpq-fe.h. The name is only a
    // string: a name paired with the wrong field still compiles, so keep both in step when adding
    // a line.
    const auto bind = [handle](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (!function)
            throw DatabaseError(QStringLiteral("A biblioteca cliente do PostgreSQL (%1) não tem %2.")
                                    .arg(QLatin1String(kLibrary), QLatin1String(name)));
    };
    bind(l.backendPID, "PQbackendPID");
    bind(l.cancel, "PQcancel");
    bind(l.clear, "PQclear");
    bind(l.connectdb, "PQconnectdb");
    bind(l.conninfo, "PQconninfo");
    bind(l.conninfoFree, "PQconninfoFree");
    bind(l.consumeInput, "PQconsumeInput");
    bind(l.encryptPasswordConn, "PQencryptPasswordConn");
    bind(l.errorMessage, "PQerrorMessage");
    bind(l.escapeIdentifier, "PQescapeIdentifier");
    bind(l.escapeLiteral, "PQescapeLiteral");
    bind(l.exec, "PQexec");
    bind(l.execParams, "PQexecParams");
    bind(l.finish, "PQfinish");
    bind(l.freeCancel, "PQfreeCancel");
    bind(l.freemem, "PQfreemem");
    bind(l.getCancel, "PQgetCancel");
    bind(l.getResult, "PQgetResult");
    bind(l.getisnull, "PQgetisnull");
    bind(l.getvalue, "PQgetvalue");
    bind(l.isBusy, "PQisBusy");
    bind(l.nfields, "PQnfields");
    bind(l.ntuples, "PQntuples");
    bind(l.putCopyData, "PQputCopyData");
    bind(l.putCopyEnd, "PQputCopyEnd");
    bind(l.resultErrorField, "PQresultErrorField");
    bind(l.resultStatus, "PQresultStatus");
    bind(l.sendQuery, "PQsendQuery");
    bind(l.setNoticeProcessor, "PQsetNoticeProcessor");
    bind(l.socket, "PQsocket");
    bind(l.status, "PQstatus");
    bind(l.transactionStatus, "PQtransactionStatus");
    return l;
}

} // namespace

// The static is initialised once even when threads race for it. If load throws, it stays
// uninitialised and the next call tries again.
const ClientLibrary &pq()
{
    // Stays loaded: the connections made with it live until the process ends.
    static const ClientLibrary library = load();
    return library;
}

} // namespace r11::plantserver

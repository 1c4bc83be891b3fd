#pragma once
// The PostgreSQL client library, loaded when a server is first used. A plant
// in a file never loads it, nor what it brings along (Kerberos, LDAP, TLS:
// some twenty libraries), whose loading was an eighth of every run's fixed
// cost. Qt's PostgreSQL driver loads the same library when it connects.
#include <libpq-fe.h>

namespace r11::plantserver {

// The functions used here, by their names less the "PQ".
struct ClientLibrary {
    decltype(&::PQbackendPID) backendPID;
    decltype(&::PQcancel) cancel;
    decltype(&::PQclear) clear;
    decltype(&::PQconnectdb) connectdb;
    decltype(&::PQconninfo) conninfo;
    decltype(&::PQconninfoFree) conninfoFree;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQencryptPasswordConn) encryptPasswordConn;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQescapeIdentifier) escapeIdentifier;
    decltype(&::PQescapeLiteral) escapeLiteral;
    decltype(&::PQexec) exec;
    decltype(&::PQexecParams) execParams;
    decltype(&::PQfinish) finish;
    decltype(&::PQfreeCancel) freeCancel;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQgetCancel) getCancel;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQisBusy) isBusy;
    decltype(&::PQnfields) nfields;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQputCopyData) putCopyData;
    decltype(&::PQputCopyEnd) putCopyEnd;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQsendQuery) sendQuery;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
    decltype(&::PQsocket) socket;
    decltype(&::PQstatus) status;
    decltype(&::PQtransactionStatus) transactionStatus;
};

// Loads the library once. Throws r11::DatabaseError when it is not installed.
const ClientLibrary &pq();

} // namespace r11::plantserver

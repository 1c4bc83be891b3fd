#pragma once
// What one connection to the plant database remembers: who logged in, whether
// the role is enabled, the national-language parameters, the current company,
// and the prepared bodies of the plant's routines. Shared by the dialect and
// by the functions registered on the connection.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <chrono>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace r11::plantdb {

struct SessionState {
    sqlite3 *db = nullptr;
    QString user; // as stored (upper case)
    bool roleEnabled = false;
    bool nlsSet = false;
    QVariant company = 0; // the current company; numbers as bound
    int internal = 0; // > 0 while the database runs statements of its own
    bool enforce = true; // false on a connection that has no login (tools outside the library)
    QString refusal; // why the authorizer refused the last action it refused
    // A statement of the session's own still running at its deadline is
    // interrupted; zero: no limit.
    std::chrono::milliseconds statementTimeLimit {0};
    std::chrono::steady_clock::time_point deadline;

    // A secret taken out of a statement text, under a one-time stand-in.
    QString keepSecret(const QString &secret);
    bool takeSecret(const QString &standIn, QString &secret);

    // The routine body of that text, prepared once per connection (the
    // production-dialect text is rewritten first).
    sqlite3_stmt *body(const char *productionSql);
    void finalize();
    ~SessionState();

    // Results of the lot routines within one statement: a report calls them
    // once per carcass with the same lot. Forgotten when a statement of the
    // session's own starts and whenever this connection changes a row.
    struct RoutineResult {
        bool null = true;
        QByteArray utf8;
    };
    const RoutineResult *cachedResult(const char *routine, qint64 argument) const;
    void keepResult(const char *routine, qint64 argument, RoutineResult result);
    void forgetResults()
    {
        if (!results_.empty())
            results_.clear();
    }

private:
    std::map<QString, QString> secrets_;
    std::map<const char *, sqlite3_stmt *> bodies_;
    std::map<std::pair<const char *, qint64>, RoutineResult> results_;
};

// Interrupts each later statement of the session still running after
// `limit`, with overtimeMessage as the reason (called once watched).
void limitStatementTime(sqlite3 *db, SessionState *state, std::chrono::milliseconds limit);
// What a statement interrupted at its time limit says.
QString overtimeMessage(std::chrono::milliseconds limit);

// Registers the plant's routines and the production built-ins on the
// connection and creates its private CLAUSULA_IN.
void prepareSession(sqlite3 *db, const std::shared_ptr<SessionState> &state);
// Lets the routines' results live exactly as long as one statement of the
// session and no change of a row by it, and starts each statement's time.
void watchStatements(sqlite3 *db, SessionState *state);

} // namespace r11::plantdb

#include "session.h"

#include "authorizer.h"
#include "base/errors.h"
#include "builtins.h"
#include "plantfile.h"
#include "sql/catalog.h"
#include "sql/dialectrewriter.h"
#include "sql/routinebodies.h"
#include "sqlitestatement.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace r11::plantdb {

namespace {

using namespace r11::sql::RoutineBodies;

struct Internal {
    explicit Internal(SessionState &s) : state(s) { ++state.internal; }
    ~Internal() { --state.internal; }
    SessionState &state;
};

SessionState &stateOf(sqlite3_context *ctx)
{
    return **static_cast<std::shared_ptr<SessionState> *>(sqlite3_user_data(ctx));
}

void fail(sqlite3_context *ctx, const QString &message)
{
    const QByteArray m = message.toUtf8();
    sqlite3_result_error(ctx, m.constData(), int(m.size()));
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    if (text.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString argText(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

// Runs a routine body with the call's arguments bound in order; the result is
// the first column of its first row, or null.
void runBody(sqlite3_context *ctx, const char *body, const char *routine, int argc, sqlite3_value **argv)
{
    SessionState &s = stateOf(ctx);
    if (s.enforce && !s.roleEnabled) {
        fail(ctx, roleRequiredMessage(QLatin1String(routine)));
        return;
    }
    // A routine of one whole-number argument (a lot, a company) answers the
    // same within a statement; other calls run the body every time.
    const bool cacheable = argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_INTEGER;
    const qint64 key = cacheable ? sqlite3_value_int64(argv[0]) : 0;
    if (cacheable) {
        if (const SessionState::RoutineResult *known = s.cachedResult(body, key)) {
            if (known->null)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_text(ctx, known->utf8.constData(), int(known->utf8.size()), SQLITE_TRANSIENT);
            return;
        }
    }
    Internal guard(s);
    s.refusal.clear();
    try {
        sqlite3_stmt *stmt = s.body(body);
        int first = 1;
        if (body == kPermissaoEmpresa) {
            const QByteArray user = s.user.toUtf8();
            sqlite3_bind_text(stmt, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
            first = 2;
        }
        for (int i = 0; i < argc; ++i)
            sqlite3_bind_value(stmt, first + i, argv[i]);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            sqlite3_result_value(ctx, sqlite3_column_value(stmt, 0));
        else if (rc == SQLITE_DONE)
            sqlite3_result_null(ctx);
        else
            fail(ctx, s.refusal.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(s.db)) : s.refusal);
        // Only texts and nulls are kept (the lot routines' results); a count is cheap to run again.
        if (cacheable && (rc == SQLITE_DONE || (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_TEXT))) {
            SessionState::RoutineResult result;
            if (rc == SQLITE_ROW) {
                result.null = false;
                result.utf8 = QByteArray(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
            }
            s.keepResult(body, key, std::move(result));
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } catch (const Error &e) {
        fail(ctx, e.message());
    }
}

template <const char *const *Body, const char *Name>
void bodyFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    runBody(ctx, *Body, Name, argc, argv);
}

constexpr char kNamePermissao[] = "TALVEX.PERMISSAO_EMPRESA";
constexpr char kNameTotal[] = "TALVEX_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO";
constexpr char kNameCidade[] = "TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE_CIDADE";
constexpr char kNamePecuarista[] = "TALVEX_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE";
constexpr char kNamePropriedade[] = "TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE";

void setNls(sqlite3_context *ctx, int, sqlite3_value **)
{
    stateOf(ctx).nlsSet = true;
    sqlite3_result_null(ctx);
}

void setEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    SessionState &s = stateOf(ctx);
    switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER: s.company = qint64(sqlite3_value_int64(argv[0])); break;
    case SQLITE_FLOAT: s.company = sqlite3_value_double(argv[0]); break;
    case SQLITE_NULL: s.company = QVariant(); break;
    default: fail(ctx, QStringLiteral("SET_EMPRESA: número inválido: %1").arg(argText(argv[0]))); return;
    }
    sqlite3_result_null(ctx);
}

void getEmpresa(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QVariant &c = stateOf(ctx).company;
    if (c.isNull())
        sqlite3_result_null(ctx);
    else if (c.typeId() == QMetaType::Double && c.toDouble() != qint64(c.toDouble()))
        sqlite3_result_double(ctx, c.toDouble());
    else
        sqlite3_result_int64(ctx, c.toLongLong());
}

void setRole(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    SessionState &s = stateOf(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) { // SET ROLE NONE
        s.roleEnabled = false;
        sqlite3_result_null(ctx);
        return;
    }
    const QString role = argText(argv[0]);
    QString password;
    const bool given = sqlite3_value_type(argv[1]) != SQLITE_NULL && s.takeSecret(argText(argv[1]), password);
    Internal guard(s);
    try {
        PasswordHash hash;
        if (!PlantFile::roleHash(s.db, role, hash)) {
            fail(ctx, QStringLiteral("O papel %1 não existe.").arg(role));
            return;
        }
        if (!given || !hash.matches(password)) {
            fail(ctx, QStringLiteral("Senha inválida para o papel %1; o papel não foi habilitado.").arg(role));
            return;
        }
    } catch (const Error &e) {
        fail(ctx, e.message());
        return;
    }
    s.roleEnabled = true;
    sqlite3_result_null(ctx);
}

void sysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    SessionState &s = stateOf(ctx);
    qint64 offset = 0;
    {
        Internal guard(s);
        try {
            offset = PlantFile::clockOffset(s.db);
        } catch (const Error &e) {
            fail(ctx, e.message());
            return;
        }
    }
    const QDateTime now = QDateTime::currentDateTime().addSecs(offset);
    resultText(ctx, now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void user(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, stateOf(ctx).user);
}

using Fn = void (*)(sqlite3_context *, int, sqlite3_value **);

void add(sqlite3 *db, const std::shared_ptr<SessionState> &state, const char *name, int args, Fn fn, bool deterministic)
{
    auto *data = new std::shared_ptr<SessionState>(state);
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    sqlite3_create_function_v2(db, name, args, flags, data, fn, nullptr, nullptr,
        [](void *p) { delete static_cast<std::shared_ptr<SessionState> *>(p); });
}

} // namespace

QString SessionState::keepSecret(const QString &secret)
{
    QString standIn;
    do {
        standIn = QStringLiteral("secret-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    } while (secrets_.count(standIn));
    if (secrets_.size() > 16) // never used (rewritten but not run): keep only a few
        secrets_.erase(secrets_.begin());
    secrets_[standIn] = secret;
    return standIn;
}

bool SessionState::takeSecret(const QString &standIn, QString &secret)
{
    auto it = secrets_.find(standIn);
    if (it == secrets_.end())
        return false;
    secret = it->second;
    secrets_.erase(it);
    return true;
}

sqlite3_stmt *SessionState::body(const char *productionSql)
{
    auto it = bodies_.find(productionSql);
    if (it != bodies_.end())
        return it->second;
    const QByteArray sql = r11::sql::DialectRewriter().rewrite(QString::fromUtf8(productionSql)).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK)
        throw DatabaseError(refusal.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : refusal);
    bodies_[productionSql] = stmt;
    return stmt;
}

void SessionState::finalize()
{
    for (auto &[sql, stmt] : bodies_)
        sqlite3_finalize(stmt);
    bodies_.clear();
}

SessionState::~SessionState()
{
    finalize();
}

const SessionState::RoutineResult *SessionState::cachedResult(const char *routine, qint64 argument) const
{
    const auto it = results_.find({routine, argument});
    return it == results_.end() ? nullptr : &it->second;
}

void SessionState::keepResult(const char *routine, qint64 argument, RoutineResult result)
{
    if (results_.size() >= 65536) // a statement over more lots than that: start again rather than grow
        results_.clear();
    results_[{routine, argument}] = std::move(result);
}

QString overtimeMessage(std::chrono::milliseconds limit)
{
    return QStringLiteral("O comando foi interrompido: passou do limite de %1 s para um comando.")
        .arg(double(limit.count()) / 1000.0);
}

void prepareSession(sqlite3 *db, const std::shared_ptr<SessionState> &state)
{
    state->db = db;
    Builtins::registerAll(db);
    add(db, state, "R11_SET_ROLE", 2, setRole, false);
    add(db, state, "R11_SYSDATE", 0, sysdate, false);
    add(db, state, "R11_USER", 0, user, false);
    add(db, state, "TALVEX__SET_NLS_PARAMETERS", 0, setNls, false);
    add(db, state, "TALVEX__PKG_TALVEX__SET_EMPRESA", 1, setEmpresa, false);
    add(db, state, "TALVEX__PKG_TALVEX__GET_EMPRESA", 0, getEmpresa, false);
    add(db, state, "TALVEX__PERMISSAO_EMPRESA", 1, bodyFunction<&kPermissaoEmpresa, kNamePermissao>, false);
    // Constant within one statement, so that one call serves every row.
    add(db, state, "TALVEX_PEC__PKG_ORDEM_COMPRA_GADO__TOTAL_ABATIDO_RASTREADO", 2,
        bodyFunction<&kTotalAbatidoRastreado, kNameTotal>, true);
    add(db, state, "TALVEX_PEC__PKG_LOTE_ABATE__PROPRIEDADE_RURAL_LOTE_CIDADE", 1,
        bodyFunction<&kPropriedadeRuralLoteCidade, kNameCidade>, false);
    add(db, state, "TALVEX_PEC__PKG_LOTE_ABATE__NOME_PECUARISTA_LOTE", 1, bodyFunction<&kNomePecuaristaLote, kNamePecuarista>,
        false);
    add(db, state, "TALVEX_PEC__PKG_LOTE_ABATE__PROPRIEDADE_RURAL_LOTE", 1,
        bodyFunction<&kPropriedadeRuralLote, kNamePropriedade>, false);

    Internal guard(*state);
    // A report reads the file's pages all over; the system's file cache keeps
    // them between reads as well as a big page cache or a mapping of the
    // file would, without counting them in the process's memory (which grew
    // by the size of the file). A small cache of our own holds the pages
    // read again and again (the upper levels of the indexes).
    sqliteExec(db, QStringLiteral("PRAGMA cache_size = -4096"));
    sqliteExec(db, QStringLiteral("PRAGMA mmap_size = 0"));
    // Temporary storage stays in files (the system's cache): with it in
    // memory SQLite sorts a whole report in memory, and the sorted rows
    // (every column of every row) were a third of a large report's peak.
    // Beyond the cache size it sorts in runs on temporary files. The private
    // CLAUSULA_IN takes a few rows per list in one transaction.
    for (const sql::CatalogTable &t : sql::Catalog::plant().tables())
        if (t.temporary)
            sqliteExec(db, sql::Catalog::createStatement(t));
    sqliteExec(db, QStringLiteral("CREATE INDEX temp.\"IX_CLAUSULA_IN_CHAVE\" ON \"TALVEX.CLAUSULA_IN\" (CHAVE)"));
}

namespace {

// A statement of the session's own starting (not a routine's body): what the
// routines answered before may be out of date now, and its time begins.
int statementStarts(unsigned, void *data, void *, void *)
{
    auto *s = static_cast<SessionState *>(data);
    if (s->internal == 0) {
        s->forgetResults();
        if (s->statementTimeLimit.count() > 0)
            s->deadline = std::chrono::steady_clock::now() + s->statementTimeLimit;
    }
    return 0;
}

// Called every few thousand steps of a running statement; a non-zero answer interrupts it.
int overtime(void *data)
{
    auto *s = static_cast<SessionState *>(data);
    if (s->statementTimeLimit.count() <= 0 || std::chrono::steady_clock::now() < s->deadline)
        return 0;
    if (s->refusal.isEmpty())
        s->refusal = overtimeMessage(s->statementTimeLimit);
    return 1;
}

void rowChanged(void *data, int, const char *, const char *, sqlite3_int64)
{
    static_cast<SessionState *>(data)->forgetResults();
}

} // namespace

void limitStatementTime(sqlite3 *db, SessionState *state, std::chrono::milliseconds limit)
{
    state->statementTimeLimit = limit;
    state->deadline = std::chrono::steady_clock::now() + limit; // until the next statement starts
    // Asked every few thousand steps: a cost only for sessions with a limit.
    sqlite3_progress_handler(db, 4096, overtime, state);
}

void watchStatements(sqlite3 *db, SessionState *state)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, statementStarts, state);
    sqlite3_update_hook(db, rowChanged, state);
}

} // namespace r11::plantdb

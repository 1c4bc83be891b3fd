#include "plantdialect.h"

#include "authorizer.h"
#include "base/errors.h"
#include "data/connection.h"
#include "plantfile.h"
#include "sql/dialectrewriter.h"
#include "sqlitestatement.h"

#include <QDateTime>
#include <QSqlDriver>
#include <sys/stat.h>

namespace r11::plantdb {

namespace {

// The first word of a statement text, past blanks and comments.
QString firstWord(const QString &sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql.at(i).isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            i = sql.indexOf(QLatin1Char('\n'), i);
            i = i < 0 ? n : i + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            i = sql.indexOf(QLatin1String("*/"), i + 2);
            i = i < 0 ? n : i + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_')))
        ++end;
    return sql.mid(i, end - i);
}

} // namespace

PlantDialect::PlantDialect() : state_(std::make_shared<SessionState>()) {}

PlantDialect::~PlantDialect()
{
    state_->finalize();
}

void PlantDialect::attach(QSqlDatabase &db, const QString &user, const QString &password)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("A conexão não é de um banco SQLite."));
    attachHandle(*static_cast<sqlite3 *const *>(handle.constData()), user, password);
}

namespace {

// What changes when a file is replaced or written again: empty when it is gone.
QByteArray fileMarkOf(const QByteArray &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return {};
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
        + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

} // namespace

bool PlantDialect::sessionLost() const
{
    return !path_.isEmpty() && fileMarkOf(path_) != fileMark_;
}

void PlantDialect::attachHandle(sqlite3 *db, const QString &user, const QString &password)
{
    if (!db)
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados de planta não está aberta."));
    if (const char *file = sqlite3_db_filename(db, "main"); file && *file) {
        path_ = file;
        fileMark_ = fileMarkOf(path_);
    }
    sqlite3_busy_timeout(db, PlantFile::kSessionWaitMs);
    // No value of the plant comes near this (its texts are VARCHAR2 of at
    // most 4000 bytes, a company's logo a picture of tens of KiB): one
    // statement must not build values of a gigabyte in the process's memory.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    PlantFile::checkMark(db);
    PlantFile::checkObjects(db);
    PasswordHash hash;
    QString stored;
    // One answer for an unknown user and a wrong password, so that neither
    // tells the other; and one derivation of the same strength for both, so
    // that the time of the answer does not tell either.
    const bool known = PlantFile::userHash(db, user, hash, &stored);
    const bool matches = (known ? hash : PasswordHash::decoy()).matches(password);
    if (!known || !matches)
        throw DatabaseError(QStringLiteral("Usuário ou senha inválidos; conexão recusada."));
    state_->user = stored;
    prepareSession(db, state_);
    // Beside the authorizer: no statement may write the schema by hand or
    // switch off the journal, whatever it is allowed.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    installAuthorizer(db, state_.get());
    watchStatements(db, state_.get());
}

void PlantDialect::limitStatementTime(std::chrono::milliseconds limit)
{
    if (!state_->db)
        throw Error(QStringLiteral("A conexão com o banco de dados de planta não está aberta."));
    plantdb::limitStatementTime(state_->db, state_.get(), limit);
}

void PlantDialect::detach(QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3 *raw = *static_cast<sqlite3 *const *>(handle.constData())) {
            sqlite3_trace_v2(raw, 0, nullptr, nullptr);
            sqlite3_update_hook(raw, nullptr, nullptr);
            sqlite3_progress_handler(raw, 0, nullptr, nullptr);
        }
    }
    state_->forgetResults();
    state_->finalize(); // the driver cannot close while routine bodies stay prepared
}

QString PlantDialect::rewrite(const QString &sql) const
{
    if (cut_)
        throw ConnectionLost(QStringLiteral("A sessão com o banco de dados de planta foi encerrada."));
    SessionState *state = state_.get();
    state->refusal.clear();
    // Only texts translated with the role enabled and holding no secret are
    // remembered: the table check must run again otherwise, and a secret's
    // stand-in is good for one use only.
    const bool cacheable = !state->enforce || state->roleEnabled;
    QHash<QString, QString> &cache = rewritten_[state->nlsSet ? 1 : 0];
    if (cacheable) {
        if (auto it = cache.constFind(sql); it != cache.constEnd())
            return it.value();
    }
    sql::RewriteContext ctx;
    ctx.nlsDates = state->nlsSet;
    bool heldSecret = false;
    ctx.keepSecret = [state, &heldSecret](const QString &secret) {
        heldSecret = true;
        return state->keepSecret(secret);
    };
    ctx.checkTable = [state](const QString &table) {
        if (state->enforce && !state->roleEnabled)
            throw DatabaseError(roleRequiredMessage(QStringLiteral("tabela %1").arg(table)));
    };
    const QString result = r11::sql::DialectRewriter(ctx).rewrite(sql);
    // The one statement that rewrites the file without asking the authorizer.
    if (firstWord(result).compare(QLatin1String("REINDEX"), Qt::CaseInsensitive) == 0)
        throw DatabaseError(QStringLiteral("Comando recusado: o papel %1 não permite alterar a estrutura do banco de "
                                           "dados (REINDEX).")
                                .arg(QLatin1String(PlantFile::kRole)));
    if (cacheable && !heldSecret) {
        if (cache.size() >= 512)
            cache.clear();
        cache.insert(sql, result);
    }
    return result;
}

QString PlantDialect::errorMessage(const QString &driverMessage) const
{
    // SQLite's own words for a refusal vary ("not authorized", "access to X
    // is prohibited", a virtual table that failed); the authorizer kept the
    // reason, and any refusal during the statement is why it failed.
    if (!state_->refusal.isEmpty())
        return state_->refusal;
    // The driver's text is SQLite's English; the code of the failure just
    // seen on this connection says what it was.
    if (sqlite3 *db = state_->db) {
        switch (sqlite3_extended_errcode(db) & 0xff) {
        case SQLITE_BUSY: return busyMessage(db);
        case SQLITE_TOOBIG:
            return QStringLiteral("Comando recusado: um valor dele passaria de %1 MiB, o limite de um valor no banco "
                                  "de dados de planta.")
                .arg(kMaxValueBytes >> 20);
        case SQLITE_NOMEM:
            if (const sqlite3_int64 bound = sqlite3_hard_heap_limit64(-1); bound > 0)
                return QStringLiteral("Comando recusado: o banco de dados de planta ficou sem a memória que cabe a "
                                      "um comando (%1 MiB; valores grandes demais ao mesmo tempo).")
                    .arg(bound >> 20);
            return QStringLiteral("Comando recusado: o banco de dados de planta ficou sem a memória que cabe a um "
                                  "comando (valores grandes demais ao mesmo tempo).");
        default:
            if (const QString failure = fileFailureMessage(db); !failure.isNull())
                return failure;
            break;
        }
    }
    return driverMessage;
}

QVariant PlantDialect::bindValue(const QVariant &value) const
{
    return data::canonicalBindValue(value);
}

void install()
{
    data::setEmbeddedDialectFactory([] { return std::make_unique<PlantDialect>(); });
}

void limitToolDatabaseMemory()
{
    sqlite3_hard_heap_limit64(kToolDatabaseMemory);
}

void limitStatementTime(data::Connection &connection, std::chrono::milliseconds limit)
{
    auto *dialect = dynamic_cast<PlantDialect *>(connection.dialect());
    if (!dialect)
        throw Error(QStringLiteral("A conexão não tem uma sessão aberta do banco de dados de planta."));
    dialect->limitStatementTime(limit);
}

void cutSession(data::Connection &connection)
{
    auto *dialect = dynamic_cast<PlantDialect *>(connection.dialect());
    if (!dialect)
        throw Error(QStringLiteral("A conexão não tem uma sessão aberta do banco de dados de planta."));
    dialect->cut();
}

} // namespace r11::plantdb

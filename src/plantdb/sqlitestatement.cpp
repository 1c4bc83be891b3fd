/*
 * Wraps SQLite's prepared statements and turns its failures into DatabaseError with a message a
 * user can act on. A caller prepares, binds, then either steps through rows reading columns or
 * calls run, which discards rows and readies the statement for new values. Messages are built from
 * the connection's latest error, so they must be made before another SQLite call on that
 * connection replaces it.
 */
#include "sqlitestatement.h"

#include "base/errors.h"

namespace r11::plantdb {

namespace {

// Where SQLite puts its temporary files: the first of these that is a writable folder.
const QString kTemporaryFolders = QStringLiteral("SQLITE_TMPDIR, TMPDIR ou /var/tmp");

} // namespace

QString plantFileName(sqlite3 *db)
{
    const char *name = sqlite3_db_filename(db, "main");
    return name && *name ? QString::fromUtf8(name) : QStringLiteral("(em memória)");
}

QString fileFailureMessage(sqlite3 *db)
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE, 778, gives 778 &
    // 0xff = 10, SQLITE_IOERR.
    switch (sqlite3_extended_errcode(db) & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        // Found at once, or in a file that was sound when it opened: another program replaced or changed it.
        return QStringLiteral("O banco de dados de planta %1 está danificado ou foi trocado durante a leitura (por "
                              "outro programa?). Gere o relatório de novo; se a falha voltar, restaure o arquivo de "
                              "uma cópia.")
            .arg(plantFileName(db));
    case SQLITE_FULL:
        return QStringLiteral("Faltou espaço em disco para o banco de dados de planta %1: a pasta temporária (%2) "
                              "ou a pasta do arquivo está cheia. Libere espaço e tente de novo.")
            .arg(plantFileName(db), kTemporaryFolders);
    case SQLITE_IOERR:
        return QStringLiteral("Erro de leitura ou gravação no banco de dados de planta %1 ou num arquivo temporário "
                              "dele (na pasta %2). Confira o disco, o espaço livre e o limite de tamanho de arquivo "
                              "(ulimit -f) e tente de novo.")
            .arg(plantFileName(db), kTemporaryFolders);
    case SQLITE_CANTOPEN:
        return QStringLiteral("O banco de dados de planta %1 não conseguiu abrir um arquivo de que precisa (o diário "
                              "ao lado dele, ou um temporário na pasta %2). Confira as permissões dessas pastas e "
                              "tente de novo.")
            .arg(plantFileName(db), kTemporaryFolders);
    // A null string, not a message, tells callers that the failure is of another kind.
    default: return {};
    }
}

QString busyMessage(sqlite3 *db)
{
    const QString file = plantFileName(db);
    // The connection's own transaction tells the cases apart: with a write transaction open it is
    // held up by others still using the file; without one, another program holds the lock.
    if (sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE)
        return QStringLiteral("O banco de dados de planta %1 está em uso: outros programas o leem (relatórios, "
                              "consultas) ou o alteram e não o liberaram a tempo; nada foi alterado; tente de novo "
                              "quando eles terminarem.")
            .arg(file);
    return QStringLiteral("O banco de dados de planta %1 está bloqueado por outro programa que o altera agora; tente "
                          "de novo quando ele terminar.")
        .arg(file);
}

QString sqliteMessage(sqlite3 *db)
{
    // SQLITE_LOCKED is a conflict within this connection, not another program.
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY)
        return busyMessage(db);
    if (const QString failure = fileFailureMessage(db); !failure.isNull())
        return failure;
    return QString::fromUtf8(sqlite3_errmsg(db));
}

void sqliteExec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    // The text may hold several statements; SQLite stops at the first that fails, and those before
    // it have already run.
    if (const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error); rc != SQLITE_OK) {
        const QString failure = fileFailureMessage(db);
        const QString message = !failure.isNull() ? failure
            : error && (rc & 0xff) != SQLITE_BUSY ? QString::fromUtf8(error)
                                                  : sqliteMessage(db);
        // SQLite allocated this text, so it is freed here, after being copied into the message and
        // before the throw.
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement in the text is compiled. On failure SQLite leaves stmt_ null, so
    // the throw leaks nothing although the destructor will not run.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, nullptr) != SQLITE_OK)
        throw DatabaseError(sqliteMessage(db));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

SqliteStatement &SqliteStatement::bind(int index, const QVariant &value)
{
    if (value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: return bind(index, value.toLongLong());
    case QMetaType::Double: return bind(index, value.toDouble());
    case QMetaType::QByteArray: return bind(index, value.toByteArray());
    // Types not listed are bound as their text; an empty one becomes NULL in the QString overload.
    default: return bind(index, value.toString());
    }
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, double value)
{
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const QString &value)
{
    // Empty text is stored as NULL, as the session's functions also return it (resultText).
    if (value.isEmpty())
        return bindNull(index);
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when this returns.
    sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const QByteArray &value)
{
    // Unlike text, an empty array that is not null is stored as a blob of length zero.
    if (value.isNull())
        return bindNull(index);
    sqlite3_bind_blob(stmt_, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Taken before the reset, which can end the transaction whose state busyMessage looks at. The
    // reset keeps the bound values.
    const QString message = sqliteMessage(db_);
    sqlite3_reset(stmt_);
    throw DatabaseError(message);
}

void SqliteStatement::run()
{
    while (step()) {}
    reset();
}

void SqliteStatement::reset()
{
    sqlite3_reset(stmt_);
    // Bindings outlive sqlite3_reset; clearing them makes a parameter not bound for the next run
    // NULL instead of the previous row's value.
    sqlite3_clear_bindings(stmt_);
}

QString SqliteStatement::text(int column) const
{
    // The text is asked for before its length: the call may convert the value to UTF-8, and the
    // byte count must be that of the converted text. NULL gives a null QString.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
}

QByteArray SqliteStatement::blob(int column) const
{
    // SQLite returns a null pointer for a blob of length zero too, so it reads back like NULL.
    const void *p = sqlite3_column_blob(stmt_, column);
    return p ? QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt_, column)) : QByteArray();
}

} // namespace r11::plantdb

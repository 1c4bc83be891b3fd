/*
 * Creates, opens, checks and copies the SQLite file behind the plant database, and keeps its
 * accounts, company rights, role password and clock offset. A new file gets its tables and header
 * marks from createSchema; opening one later reads those marks before anything else, and
 * checkObjects compares the tables with the catalog and with kBookkeeping. Account changes run
 * through inTransaction, so they can call one another and still succeed or fail as one. Password
 * records are written by storeHash and read by loadHash, which must agree on the form of the name.
 * The functions keep no state of their own: everything lives in the connection handed in, which
 * stays the caller's to close.
 */
#include "plantfile.h"

#include "base/errors.h"
#include "sql/catalog.h"
#include "sqlitestatement.h"
#include "username.h"

#include <QFile>
#include <QFileInfo>

namespace r11::plantdb {

namespace {

// The database's own tables: accounts and settings, out of every statement's reach.
struct BookkeepingTable {
    const char *name;
    // The columns checkObjects demands of an existing file, in upper case because it folds the
    // names it finds to upper case before comparing.
    QList<const char *> columns;
    // The column list createSchema puts into CREATE TABLE; it must name at least what columns
    // lists, or a file just created would be refused as damaged.
    const char *definition;
};

// createSchema and checkObjects both walk this list, so a table added here is also demanded of
// files created before it. Names need the R11_ prefix, by which isBookkeepingTable knows them.
// VALOR has no declared type, so SQLite keeps a setting in the type it was bound with.
const BookkeepingTable kBookkeeping[] = {
    {"R11_USUARIO", {"NOME", "SAL", "ITERACOES", "HASH"},
        "NOME TEXT PRIMARY KEY, SAL BLOB NOT NULL, ITERACOES INTEGER NOT NULL, HASH BLOB NOT NULL"},
    {"R11_PAPEL", {"NOME", "SAL", "ITERACOES", "HASH"},
        "NOME TEXT PRIMARY KEY, SAL BLOB NOT NULL, ITERACOES INTEGER NOT NULL, HASH BLOB NOT NULL"},
    {"R11_CONFIG", {"CHAVE", "VALOR"}, "CHAVE TEXT PRIMARY KEY, VALOR"},
};

QString fileOf(sqlite3 *db)
{
    return plantFileName(db);
}

// One change of the accounts, whole or not at all; inside another change it
// becomes part of that one. A change refused as a whole leaves the file's
// bytes as they were.
template <typename Change> void inTransaction(sqlite3 *db, Change change)
{
    // Autocommit is off exactly while a transaction is open, so this tells a change of its own
    // from one called inside another. createUser, for example, begins the transaction, and the
    // grantCompanies it calls gets a savepoint.
    const bool outermost = sqlite3_get_autocommit(db) != 0;
    // IMMEDIATE takes the write lock before the change reads anything, so no other program can
    // write between a check such as hasUser and the insert that relies on it. This stands outside
    // the try: if it fails, there is nothing to roll back.
    sqliteExec(db, outermost ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT CONTAS"));
    try {
        change();
        sqliteExec(db, outermost ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE CONTAS"));
    } catch (...) {
        // A COMMIT that fails as busy leaves the transaction open, so that case needs the rollback
        // too. The results of these calls are ignored so that the first error is the one that
        // reaches the caller.
        if (outermost) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            // ROLLBACK TO undoes the work but leaves the savepoint on the stack; RELEASE takes it
            // off. Nested savepoints may share the name, since SQLite picks the innermost one.
            sqlite3_exec(db, "ROLLBACK TO CONTAS", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "RELEASE CONTAS", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

// Expects the name already in its stored form, and runs inside the caller's transaction so that
// the answer still holds when the caller writes.
void requireUser(sqlite3 *db, const QString &stored)
{
    if (!PlantFile::hasUser(db, stored))
        throw DatabaseError(QStringLiteral("O usuário %1 não existe.").arg(stored));
}

// Replaces the record of that name or creates it, without telling which; callers that must not
// create or overwrite an account check first. The name is written as given, so it must already be
// in the form UserName::stored gives, or loadHash will not find it.
void storeHash(sqlite3 *db, const char *table, const QString &name, const PasswordHash &h)
{
    SqliteStatement(db,
        QStringLiteral("INSERT OR REPLACE INTO %1 (NOME, SAL, ITERACOES, HASH) VALUES (?, ?, ?, ?)")
            .arg(QLatin1String(table)))
        .bind(1, name)
        .bind(2, h.salt)
        .bind(3, qint64(h.iterations))
        .bind(4, h.key)
        .run();
}

// Why the first read of a file failed, said as what it is (fileFailure: the
// message for a failure of the disk, else null): the reason a statement
// gives ("database is locked", "file is not a database") tells a user
// little, and none of these is "not a plant database".
DatabaseError unreadable(int code, const QString &path, const QString &reason, const QString &fileFailure)
{
    // The low byte is the primary code; extended codes carry detail above it. SQLITE_BUSY_SNAPSHOT
    // is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseError(QStringLiteral("O banco de dados de planta %1 está bloqueado por outro programa que o "
                                            "altera agora; tente de novo quando ele terminar.")
                                 .arg(path));
    case SQLITE_CORRUPT:
        return DatabaseError(QStringLiteral("O banco de dados de planta %1 está danificado (truncado ou alterado "
                                            "por fora); restaure o arquivo de uma cópia.")
                                 .arg(path));
    case SQLITE_NOTADB:
        return DatabaseError(QStringLiteral("O arquivo %1 não é um banco de dados de planta.").arg(path));
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        // The file itself is open by now: what fails is its journal (-journal, or -wal and -shm beside it).
        return DatabaseError(QStringLiteral("Não foi possível abrir o diário do banco de dados de planta %1 (os "
                                            "arquivos -journal, -wal ou -shm ao lado dele); a pasta precisa "
                                            "permitir criá-los: %2.")
                                 .arg(path, reason));
    default:
        // A full disk or a failing one, said as for any later statement.
        if (!fileFailure.isNull())
            return DatabaseError(fileFailure);
        return DatabaseError(
            QStringLiteral("Não foi possível ler o banco de dados de planta %1: %2.").arg(path, reason));
    }
}

// The number a pragma answers, or what its failure means.
qint64 pragmaValue(sqlite3 *db, const char *pragma, const QString &path)
{
    // Stays null when the prepare fails; sqlite3_finalize accepts null, so both outcomes share one
    // path below.
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const qint64 value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    // Both texts are taken before the finalize, as a further call on the connection may change its
    // error state.
    const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
    const QString failure = fileFailureMessage(db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw unreadable(rc, path, reason, failure);
    return value;
}

// Returns false, with out untouched, when no record has the name; a record with parameters out of
// bounds throws instead, so damage is not mistaken for an unknown name. The name is brought to its
// stored form here, and stored, if given, receives it as the table holds it.
bool loadHash(sqlite3 *db, const char *table, const QString &name, PasswordHash &out, QString *stored)
{
    SqliteStatement q(
        db, QStringLiteral("SELECT NOME, SAL, ITERACOES, HASH FROM %1 WHERE NOME = ?").arg(QLatin1String(table)));
    q.bind(1, UserName::stored(name));
    if (!q.step())
        return false;
    if (stored)
        *stored = q.text(0);
    out.salt = q.blob(1);
    // The field is 64 bits wide on purpose: cut to 32 bits, a stored 4295027296 would become 60000
    // and pass the check below.
    out.iterations = q.integer(2);
    out.key = q.blob(3);
    // Whoever could write such a record could also keep every login spinning.
    if (!out.isWellFormed())
        throw DatabaseError(QStringLiteral("O banco de dados de planta %1 está danificado: uma senha guardada "
                                           "tem parâmetros fora do aceito (de %2 a %3 iterações).")
                                .arg(fileOf(db), QString::number(PasswordHash::kMinIterations),
                                    QString::number(PasswordHash::kMaxIterations)));
    return true;
}

} // namespace

// Returns a connection the caller must close; on any throw it is closed here.
sqlite3 *PlantFile::open(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw DatabaseError(QStringLiteral("Banco de dados não encontrado: %1").arg(path));
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE, a file that vanishes after the check above is an error rather
    // than a new empty database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails: it holds the message, so it
        // is read first, and it must still be closed. A null handle means there was no memory for
        // one.
        const QString message = db ? sqliteMessage(db) : QStringLiteral("sem memória");
        sqlite3_close(db);
        throw DatabaseError(QStringLiteral("Não foi possível abrir %1: %2").arg(path, message));
    }
    sqlite3_busy_timeout(db, kChangeWaitMs);
    try {
        checkMark(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

// Overwrites the main database of target with that of db.
void PlantFile::copyInto(sqlite3 *db, sqlite3 *target)
{
    // Stands as the result when sqlite3_backup_init gives no copy object. A complete copy ends
    // with SQLITE_DONE; SQLITE_OK would mean pages are left.
    int rc = SQLITE_NOMEM;
    if (sqlite3_backup *copy = sqlite3_backup_init(target, "main", db, "main")) {
        rc = sqlite3_backup_step(copy, -1); // all pages under one read lock: one snapshot
        sqlite3_backup_finish(copy);
    }
    if (rc != SQLITE_DONE)
        throw unreadable(rc, fileOf(db), QString::fromUtf8(sqlite3_errstr(rc)), fileFailureMessage(db));
}

void PlantFile::checkMark(sqlite3 *db)
{
    const QString path = fileOf(db);
    const qint64 id = pragmaValue(db, "PRAGMA application_id", path);
    const qint64 version = pragmaValue(db, "PRAGMA user_version", path);
    // The id is judged before the version, so that another program's SQLite file is called what it
    // is and not a plant database of the wrong version.
    if (id != kApplicationId)
        throw DatabaseError(QStringLiteral("O arquivo %1 não é um banco de dados de planta.").arg(path));
    if (version != kSchemaVersion)
        throw DatabaseError(
            QStringLiteral("O banco de dados de planta %1 tem a versão %2; este programa lê a versão %3.")
                .arg(path)
                .arg(version)
                .arg(kSchemaVersion));
}

// Expects a connection with no transaction open, since BEGIN fails inside one. Indexes are not
// made here but by createIndexes.
void PlantFile::createSchema(sqlite3 *db, const QString &rolePassword, int iterations)
{
    sqliteExec(db, QStringLiteral("BEGIN"));
    try {
        for (const sql::CatalogTable &t : sql::Catalog::plant().tables())
            if (!t.temporary)
                sqliteExec(db, sql::Catalog::createStatement(t));
        for (const BookkeepingTable &t : kBookkeeping)
            sqliteExec(
                db, QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(t.name), QLatin1String(t.definition)));
        // Joins the transaction begun above as a savepoint, so a refused iteration count undoes
        // the tables as well.
        setRolePassword(db, rolePassword, iterations);
        setClockOffset(db, 0);
        sqliteExec(db, QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
        sqliteExec(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        sqliteExec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // It holds the password hashes: whoever reads the file can read them with
    // any SQLite client, so only its owner may until the owner decides otherwise.
    if (const char *file = sqlite3_db_filename(db, "main"); file && *file)
        QFile::setPermissions(QString::fromUtf8(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Accepts extra tables, columns and indexes; what it refuses is anything missing, and any view or
// trigger, which createSchema never makes. A trigger would run statements of its own on a user's
// writes.
void PlantFile::checkObjects(sqlite3 *db)
{
    auto damaged = [db](const QString &what) {
        return DatabaseError(QStringLiteral("O banco de dados de planta %1 está danificado ou foi alterado fora das "
                                            "ferramentas (%2); nenhum usuário pode usá-lo assim.")
                                 .arg(fileOf(db), what));
    };
    QStringList tables;
    {
        SqliteStatement objects(db, QStringLiteral("SELECT type, name FROM main.sqlite_master"));
        while (objects.step()) {
            const QString type = objects.text(0), name = objects.text(1);
            if (type == QLatin1String("view"))
                throw damaged(QStringLiteral("há uma visão %1").arg(name));
            if (type == QLatin1String("trigger"))
                throw damaged(QStringLiteral("há um gatilho %1").arg(name));
            if (type == QLatin1String("table"))
                tables << name.toUpper();
        }
    }
    auto checkTable = [&](const QString &name, const QStringList &columns) {
        if (!tables.contains(name.toUpper()))
            throw damaged(QStringLiteral("falta a tabela %1").arg(name));
        QStringList present;
        SqliteStatement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?, 'main')"));
        info.bind(1, name);
        while (info.step())
            present << info.text(0).toUpper();
        for (const QString &c : columns)
            if (!present.contains(c))
                throw damaged(QStringLiteral("falta a coluna %1 da tabela %2").arg(c, name));
    };
    for (const sql::CatalogTable &t : sql::Catalog::plant().tables()) {
        if (t.temporary)
            continue;
        QStringList columns;
        for (const sql::CatalogColumn &c : t.columns)
            columns << QLatin1String(c.name);
        checkTable(QLatin1String(t.name), columns);
    }
    for (const BookkeepingTable &t : kBookkeeping) {
        QStringList columns;
        for (const char *c : t.columns)
            columns << QLatin1String(c);
        checkTable(QLatin1String(t.name), columns);
    }
}

void PlantFile::createIndexes(sqlite3 *db)
{
    // There is no IF NOT EXISTS, so a second run on the same file fails. The columns stay unquoted
    // because quotes would turn a list of several into one name.
    for (const sql::CatalogIndex &index : sql::Catalog::plant().indexes())
        sqliteExec(db,
            QStringLiteral("CREATE INDEX \"%1\" ON \"%2\" (%3)")
                .arg(QLatin1String(index.name), QLatin1String(index.table), QLatin1String(index.columns)));
    // No ANALYZE: with statistics SQLite starts the report's join from the few
    // farms and companies and walks every carcass of every day once per chamber
    // opening (a month of data: 1.2 s instead of 14 ms). Its estimates without
    // statistics (an indexed equality finds few rows) fit the plant's joins.
}

bool PlantFile::isBookkeepingTable(const QString &name)
{
    // Goes by the prefix alone, in any case: r11_papel matches, and so does an R11_ name that is
    // not in kBookkeeping.
    return name.startsWith(QLatin1String("R11_"), Qt::CaseInsensitive);
}

void PlantFile::addUser(
    sqlite3 *db, const QString &name, const QString &password, const QList<int> &companies, int iterations)
{
    // Unlike createUser, this opens no transaction and checks neither that the name is free nor
    // that the companies exist; an existing account of that name would get the new password.
    const QString stored = UserName::forNewUser(name);
    storeHash(db, "R11_USUARIO", stored, PasswordHash::make(password, iterations));
    // The quotes make the dot part of one table name; without them SQLite would look for a table
    // in an attached database called TALVEX.
    SqliteStatement grant(
        db, QStringLiteral("INSERT OR IGNORE INTO \"TALVEX.USUARIO_EMPRESA\" (USUARIO, CODIGO_EMPRESA) VALUES (?, ?)"));
    for (int company : companies) {
        grant.bind(1, stored).bind(2, qint64(company));
        grant.run();
    }
}

QList<PlantFile::Account> PlantFile::accounts(sqlite3 *db)
{
    QList<Account> out;
    SqliteStatement users(db, QStringLiteral("SELECT NOME FROM R11_USUARIO ORDER BY NOME"));
    SqliteStatement rights(db,
        QStringLiteral(
            R"(SELECT CODIGO_EMPRESA FROM "TALVEX.USUARIO_EMPRESA" WHERE USUARIO = ? ORDER BY CODIGO_EMPRESA)"));
    while (users.step()) {
        Account a {users.text(0), {}};
        rights.bind(1, a.name);
        while (rights.step())
            a.companies << int(rights.integer(0));
        // The statement is prepared once and run for each user; it must be reset before the next
        // bind, which SQLite refuses on a statement still in progress.
        rights.reset();
        out << a;
    }
    return out;
}

bool PlantFile::hasUser(sqlite3 *db, const QString &name)
{
    SqliteStatement q(db, QStringLiteral("SELECT 1 FROM R11_USUARIO WHERE NOME = ?"));
    q.bind(1, UserName::stored(name));
    return q.step();
}

void PlantFile::createUser(
    sqlite3 *db, const QString &name, const QString &password, const QList<int> &companies, int iterations)
{
    const QString stored = UserName::forNewUser(name);
    inTransaction(db, [&] {
        if (hasUser(db, stored))
            throw DatabaseError(QStringLiteral("O usuário %1 já existe.").arg(stored));
        // Passed no companies, so that the rights go through grantCompanies, which checks each
        // one. An unknown company throws there, and the rollback here takes the new account away
        // too.
        addUser(db, stored, password, {}, iterations);
        grantCompanies(db, stored, companies);
    });
}

void PlantFile::setUserPassword(sqlite3 *db, const QString &name, const QString &password, int iterations)
{
    const QString stored = UserName::stored(name);
    inTransaction(db, [&] {
        // Without this check, storeHash would create an account for a mistyped name.
        requireUser(db, stored);
        storeHash(db, "R11_USUARIO", stored, PasswordHash::make(password, iterations));
    });
}

void PlantFile::removeUser(sqlite3 *db, const QString &name)
{
    const QString stored = UserName::stored(name);
    inTransaction(db, [&] {
        requireUser(db, stored);
        // The rights go with the account; left behind, they would pass to whoever is later given
        // the same name.
        SqliteStatement(db, QStringLiteral(R"(DELETE FROM "TALVEX.USUARIO_EMPRESA" WHERE USUARIO = ?)"))
            .bind(1, stored)
            .run();
        SqliteStatement(db, QStringLiteral("DELETE FROM R11_USUARIO WHERE NOME = ?")).bind(1, stored).run();
    });
}

void PlantFile::grantCompanies(sqlite3 *db, const QString &name, const QList<int> &companies)
{
    const QString stored = UserName::stored(name);
    inTransaction(db, [&] {
        requireUser(db, stored);
        SqliteStatement known(db, QStringLiteral(R"(SELECT 1 FROM "TALVEX_FIS.EMPRESA" WHERE CODIGO_EMPRESA = ?)"));
        SqliteStatement grant(db,
            QStringLiteral(
                R"(INSERT OR IGNORE INTO "TALVEX.USUARIO_EMPRESA" (USUARIO, CODIGO_EMPRESA) VALUES (?, ?))"));
        for (int company : companies) {
            known.bind(1, qint64(company));
            const bool exists = known.step();
            // The step may have stopped on a row, and the next round's bind needs the statement
            // reset, also when the company was found.
            known.reset();
            // One unknown company refuses the whole list: the throw undoes the grants already made
            // in this call.
            if (!exists)
                throw DatabaseError(
                    QStringLiteral("A empresa %1 não existe no banco de dados de planta.").arg(company));
            grant.bind(1, stored).bind(2, qint64(company));
            grant.run();
        }
    });
}

// Taking away a right the user does not have, or one for an unknown company, deletes no row and is
// not an error.
void PlantFile::revokeCompanies(sqlite3 *db, const QString &name, const QList<int> &companies)
{
    const QString stored = UserName::stored(name);
    inTransaction(db, [&] {
        requireUser(db, stored);
        SqliteStatement revoke(
            db, QStringLiteral(R"(DELETE FROM "TALVEX.USUARIO_EMPRESA" WHERE USUARIO = ? AND CODIGO_EMPRESA = ?)"));
        for (int company : companies) {
            revoke.bind(1, stored).bind(2, qint64(company));
            revoke.run();
        }
    });
}

void PlantFile::setRolePassword(sqlite3 *db, const QString &password, int iterations)
{
    // Derived before the transaction, so that the slow part does not hold the write lock when this
    // is the outermost change. Nothing requires an earlier record: the first call creates it.
    const PasswordHash hash = PasswordHash::make(password, iterations);
    inTransaction(db, [&] { storeHash(db, "R11_PAPEL", QLatin1String(kRole), hash); });
}

// False means no such user, and the login then checks the password against PasswordHash::decoy()
// instead. A damaged record throws.
bool PlantFile::userHash(sqlite3 *db, const QString &name, PasswordHash &out, QString *storedName)
{
    const QString stored = UserName::stored(name);
    // A name that could not belong to an account is answered without a query.
    if (!UserName::problem(stored).isEmpty())
        return false;
    return loadHash(db, "R11_USUARIO", stored, out, storedName);
}

bool PlantFile::roleHash(sqlite3 *db, const QString &role, PasswordHash &out)
{
    // loadHash converts the role name as it does a user's, while setRolePassword writes kRole
    // unchanged; kRole must therefore already be in stored form to be found.
    return loadHash(db, "R11_PAPEL", role, out, nullptr);
}

void PlantFile::setClockOffset(sqlite3 *db, qint64 seconds)
{
    SqliteStatement(db, QStringLiteral("INSERT OR REPLACE INTO R11_CONFIG (CHAVE, VALOR) VALUES (?, ?)"))
        .bind(1, QString::fromLatin1(kClockOffsetKey))
        .bind(2, seconds)
        .run();
}

qint64 PlantFile::clockOffset(sqlite3 *db)
{
    SqliteStatement q(db, QStringLiteral("SELECT VALOR FROM R11_CONFIG WHERE CHAVE = ?"));
    q.bind(1, QString::fromLatin1(kClockOffsetKey));
    // A file without the setting counts as offset 0, the value createSchema writes.
    return q.step() ? q.integer(0) : 0;
}

} // namespace r11::plantdb

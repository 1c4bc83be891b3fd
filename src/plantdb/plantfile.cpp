#include "plantfile.h"

#include "base/errors.h"
#include "catalog.h"
#include "sqlitestatement.h"

#include <QFileInfo>

namespace r11::plantdb {

namespace {

const char *const kIndexes[] = {
    R"(CREATE INDEX "IX_LINHA_EMPRESA" ON "TALVEX_PCP.LINHA_PRODUCAO" (CODIGO_EMPRESA))",
    R"(CREATE INDEX "IX_ORDEM_EMPRESA" ON "TALVEX_PEC.ORDEM_COMPRA_GADO" (CODIGO_EMPRESA))",
    R"(CREATE INDEX "IX_LOTE_DATA" ON "TALVEX_PEC.LOTE_ABATE" (DATA, SEQUENCIA))",
    R"(CREATE INDEX "IX_LOTE_ORDEM" ON "TALVEX_PEC.LOTE_ABATE" (ID_ORDEM_COMPRA_GADO))",
    R"(CREATE INDEX "IX_REGISTRO_LOTE" ON "TALVEX_PEC.REGISTRO_ABATE" (ID_LOTE_ABATE))",
    R"(CREATE INDEX "IX_REGISTRO_LINHA_DATA" ON "TALVEX_PEC.REGISTRO_ABATE" (ID_LINHA_PRODUCAO, DATA_ABATE))",
    R"(CREATE INDEX "IX_HISTORICO_LINHA_DATA" ON "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA" (ID_LINHA_PRODUCAO, DATA_ABATE))",
    R"(CREATE INDEX "IX_HISTORICO_CAMARA_DATA" ON "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA" (ID_CAMARA, DATA_ABATE))",
    R"(CREATE INDEX "IX_ITEM_HISTORICO" ON "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM" (ID_HISTORICO_ABERTURA_CAMARA))",
    R"(CREATE INDEX "IX_ITEM_REGISTRO" ON "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM" (ID_REGISTRO_ABATE))",
    R"(CREATE INDEX "IX_ANOMALIA_REGISTRO" ON "TALVEX_PEC.HISTORICO_ANOMALIA" (ID_REGISTRO_ABATE, MOTIVO_DESCLASSIFICACAO))",
    R"(CREATE INDEX "IX_ENDERECO_ALMOXARIFADO" ON "TALVEX_MAT.ENDERECO_ALMOXARIFADO" (CODIGO_ALMOXARIFADO, ID_CAMARA))",
    R"(CREATE INDEX "IX_DESTINO_SIGLA" ON "TALVEX_PEC.DESTINO_ABATE" (SIGLA))",
};

void storeHash(sqlite3 *db, const char *table, const QString &name, const PasswordHash &h)
{
    SqliteStatement(db, QStringLiteral("INSERT OR REPLACE INTO %1 (NOME, SAL, ITERACOES, HASH) VALUES (?, ?, ?, ?)")
                            .arg(QLatin1String(table)))
        .bind(1, name)
        .bind(2, h.salt)
        .bind(3, qint64(h.iterations))
        .bind(4, h.key)
        .run();
}

bool loadHash(sqlite3 *db, const char *table, const QString &name, PasswordHash &out, QString *stored)
{
    SqliteStatement q(db, QStringLiteral("SELECT NOME, SAL, ITERACOES, HASH FROM %1 WHERE NOME = ?").arg(QLatin1String(table)));
    q.bind(1, name.toUpper());
    if (!q.step())
        return false;
    if (stored)
        *stored = q.text(0);
    out.salt = q.blob(1);
    out.iterations = int(q.integer(2));
    out.key = q.blob(3);
    return true;
}

} // namespace

sqlite3 *PlantFile::open(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw DatabaseError(QStringLiteral("Banco de dados não encontrado: %1").arg(path));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString message = db ? sqliteMessage(db) : QStringLiteral("sem memória");
        sqlite3_close(db);
        throw DatabaseError(QStringLiteral("Não foi possível abrir %1: %2").arg(path, message));
    }
    try {
        checkMark(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

void PlantFile::checkMark(sqlite3 *db)
{
    const char *file = sqlite3_db_filename(db, "main");
    const QString path = file && *file ? QString::fromUtf8(file) : QStringLiteral("(em memória)");
    qint64 id = 0, version = 0;
    try {
        SqliteStatement a(db, QStringLiteral("PRAGMA application_id"));
        if (a.step())
            id = a.integer(0);
        SqliteStatement v(db, QStringLiteral("PRAGMA user_version"));
        if (v.step())
            version = v.integer(0);
    } catch (const DatabaseError &) {
        throw DatabaseError(QStringLiteral("O arquivo %1 não é um banco de dados de planta.").arg(path));
    }
    if (id != kApplicationId)
        throw DatabaseError(QStringLiteral("O arquivo %1 não é um banco de dados de planta.").arg(path));
    if (version != kSchemaVersion)
        throw DatabaseError(QStringLiteral("O banco de dados de planta %1 tem a versão %2; este programa lê a versão %3.")
                                .arg(path)
                                .arg(version)
                                .arg(kSchemaVersion));
}

void PlantFile::createSchema(sqlite3 *db, const QString &rolePassword, int iterations)
{
    sqliteExec(db, QStringLiteral("BEGIN"));
    try {
        for (const CatalogTable &t : Catalog::plant().tables())
            if (!t.temporary)
                sqliteExec(db, Catalog::createStatement(t));
        sqliteExec(db, QStringLiteral("CREATE TABLE R11_USUARIO (NOME TEXT PRIMARY KEY, SAL BLOB NOT NULL, "
                                      "ITERACOES INTEGER NOT NULL, HASH BLOB NOT NULL)"));
        sqliteExec(db, QStringLiteral("CREATE TABLE R11_PAPEL (NOME TEXT PRIMARY KEY, SAL BLOB NOT NULL, "
                                      "ITERACOES INTEGER NOT NULL, HASH BLOB NOT NULL)"));
        sqliteExec(db, QStringLiteral("CREATE TABLE R11_CONFIG (CHAVE TEXT PRIMARY KEY, VALOR)"));
        setRolePassword(db, rolePassword, iterations);
        setClockOffset(db, 0);
        sqliteExec(db, QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
        sqliteExec(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        sqliteExec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void PlantFile::createIndexes(sqlite3 *db)
{
    for (const char *sql : kIndexes)
        sqliteExec(db, QString::fromLatin1(sql));
    // No ANALYZE: with statistics SQLite starts the report's join from the few
    // farms and companies and walks every carcass of every day once per chamber
    // opening (a month of data: 1.2 s instead of 14 ms). Its estimates without
    // statistics (an indexed equality finds few rows) fit the plant's joins.
}

bool PlantFile::isBookkeepingTable(const QString &name) { return name.startsWith(QLatin1String("R11_"), Qt::CaseInsensitive); }

void PlantFile::addUser(sqlite3 *db, const QString &name, const QString &password, const QList<int> &companies,
                        int iterations)
{
    const QString stored = name.trimmed().toUpper();
    if (stored.isEmpty())
        throw DatabaseError(QStringLiteral("Nome de usuário vazio."));
    storeHash(db, "R11_USUARIO", stored, PasswordHash::make(password, iterations));
    SqliteStatement grant(db, QStringLiteral("INSERT OR IGNORE INTO \"TALVEX.USUARIO_EMPRESA\" (USUARIO, CODIGO_EMPRESA) VALUES (?, ?)"));
    for (int company : companies) {
        grant.bind(1, stored).bind(2, qint64(company));
        grant.run();
    }
}

void PlantFile::setRolePassword(sqlite3 *db, const QString &password, int iterations)
{
    storeHash(db, "R11_PAPEL", QLatin1String(kRole), PasswordHash::make(password, iterations));
}

bool PlantFile::userHash(sqlite3 *db, const QString &name, PasswordHash &out, QString *storedName)
{
    return loadHash(db, "R11_USUARIO", name.trimmed(), out, storedName);
}

bool PlantFile::roleHash(sqlite3 *db, const QString &role, PasswordHash &out)
{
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
    return q.step() ? q.integer(0) : 0;
}

} // namespace r11::plantdb

#include "authorizer.h"

#include "plantfile.h"
#include "session.h"
#include "sql/catalog.h"

#include <QSet>

namespace r11::plantdb {

namespace {

QString text(const char *p)
{
    return QString::fromUtf8(p ? p : "");
}

QString role()
{
    return QLatin1String(PlantFile::kRole);
}

// A plant table (or the database's own bookkeeping) lives in one place: the
// file for the shared tables, the connection's temporary database for the
// private ones. A name found anywhere else is an object made in its place.
// SQLite names no database for a bare COUNT(*); no session can make an
// object of the same name in another one, so that read is the table's own.
bool inItsOwnPlace(const QString &table, const QString &database)
{
    if (database.isEmpty())
        return true;
    if (const sql::CatalogTable *t = sql::Catalog::plant().table(table))
        return database == (t->temporary ? QLatin1String("temp") : QLatin1String("main"));
    if (PlantFile::isBookkeepingTable(table))
        return database == QLatin1String("main");
    return true;
}

bool isSchemaTable(const QString &table)
{
    static const QSet<QString> names {QStringLiteral("sqlite_master"), QStringLiteral("sqlite_schema"),
        QStringLiteral("sqlite_temp_master"), QStringLiteral("sqlite_temp_schema")};
    return names.contains(table.toLower());
}

bool isAccountTable(const QString &table)
{
    return PlantFile::isBookkeepingTable(table)
        || table.compare(QLatin1String("TALVEX.USUARIO_EMPRESA"), Qt::CaseInsensitive) == 0;
}

// Pragmas that only report: those that describe a table in any form, the
// others only when asked without a value (with one they change the file or
// the session).
bool isReadingPragma(const QString &name, const char *value)
{
    static const QSet<QString> describing {QStringLiteral("table_info"), QStringLiteral("table_xinfo"),
        QStringLiteral("index_list"), QStringLiteral("index_info"), QStringLiteral("index_xinfo"),
        QStringLiteral("foreign_key_list")};
    static const QSet<QString> reporting {QStringLiteral("application_id"), QStringLiteral("user_version"),
        QStringLiteral("schema_version"), QStringLiteral("journal_mode"), QStringLiteral("encoding"),
        QStringLiteral("page_size"), QStringLiteral("page_count"), QStringLiteral("freelist_count"),
        QStringLiteral("data_version"), QStringLiteral("foreign_keys"), QStringLiteral("cache_size"),
        QStringLiteral("temp_store"), QStringLiteral("mmap_size"), QStringLiteral("synchronous"),
        QStringLiteral("query_only"), QStringLiteral("compile_options"), QStringLiteral("database_list")};
    const QString n = name.toLower();
    return describing.contains(n) || (!value && reporting.contains(n));
}

QString structureMessage(const QString &what)
{
    return QStringLiteral("Comando recusado: o papel %1 não permite alterar a estrutura do banco de dados%2.")
        .arg(role(), what.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(what));
}

QString structureChange(int action, const char *a1, const char *a2)
{
    static const std::pair<int, const char *> words[] = {
        {SQLITE_CREATE_INDEX, "CREATE INDEX"},
        {SQLITE_CREATE_TABLE, "CREATE TABLE"},
        {SQLITE_CREATE_TEMP_INDEX, "CREATE INDEX"},
        {SQLITE_CREATE_TEMP_TABLE, "CREATE TEMP TABLE"},
        {SQLITE_CREATE_TEMP_TRIGGER, "CREATE TEMP TRIGGER"},
        {SQLITE_CREATE_TEMP_VIEW, "CREATE TEMP VIEW"},
        {SQLITE_CREATE_TRIGGER, "CREATE TRIGGER"},
        {SQLITE_CREATE_VIEW, "CREATE VIEW"},
        {SQLITE_DROP_INDEX, "DROP INDEX"},
        {SQLITE_DROP_TABLE, "DROP TABLE"},
        {SQLITE_DROP_TEMP_INDEX, "DROP INDEX"},
        {SQLITE_DROP_TEMP_TABLE, "DROP TABLE"},
        {SQLITE_DROP_TEMP_TRIGGER, "DROP TRIGGER"},
        {SQLITE_DROP_TEMP_VIEW, "DROP VIEW"},
        {SQLITE_DROP_TRIGGER, "DROP TRIGGER"},
        {SQLITE_DROP_VIEW, "DROP VIEW"},
        {SQLITE_ALTER_TABLE, "ALTER TABLE"},
        {SQLITE_REINDEX, "REINDEX"},
        {SQLITE_ANALYZE, "ANALYZE"},
        {SQLITE_CREATE_VTABLE, "CREATE VIRTUAL TABLE"},
        {SQLITE_DROP_VTABLE, "DROP TABLE"},
    };
    for (const auto &[code, word] : words) {
        if (code != action)
            continue;
        // ALTER TABLE names the schema first and the table second.
        const QString object = text(action == SQLITE_ALTER_TABLE ? a2 : a1);
        return structureMessage(QLatin1String(word) + (object.isEmpty() ? QString() : QLatin1Char(' ') + object));
    }
    return {};
}

// The statements of the database itself and the bodies of the plant's
// routines run unchecked, but they must read the plant's own tables and
// never a view or a table of the same name made somewhere else.
QString routineRefusal(int action, const char *a1, const char *database, const char *via)
{
    if (action != SQLITE_READ)
        return {};
    const QString table = text(a1);
    if (!via && inItsOwnPlace(table, text(database)))
        return {};
    return QStringLiteral("Leitura recusada: %1 não é uma tabela da planta; o banco de dados foi alterado fora das "
                          "ferramentas.")
        .arg(via ? text(via) : table);
}

QString userRefusal(const SessionState &s, int action, const char *a1, const char *a2, const char *database)
{
    const bool roleMissing = s.enforce && !s.roleEnabled;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT: return {};
    case SQLITE_FUNCTION: {
        // The first two would let a statement run code of its choice in the
        // process. The production server has no printf, and its width is a
        // loop that neither the limit of a value nor the statement's time
        // limit stops: printf('%.*c', 999999999, 'x') spins for seconds and
        // answers null.
        const QString name = text(a2).toLower();
        if (name == QLatin1String("load_extension") || name == QLatin1String("fts3_tokenizer")
            || name == QLatin1String("printf") || name == QLatin1String("format"))
            return QStringLiteral("Comando recusado: a função %1 não está disponível.").arg(text(a2));
        return {};
    }
    case SQLITE_READ: {
        // Each table read through a view or a WITH query is checked here as
        // well, so "via" need not be.
        const QString table = text(a1);
        if (isSchemaTable(table))
            return {};
        if (PlantFile::isBookkeepingTable(table))
            return QStringLiteral("Acesso negado a %1: tabela interna do banco de dados de planta.").arg(table);
        if (!sql::Catalog::plant().table(table) || !inItsOwnPlace(table, text(database)))
            return QStringLiteral("Acesso negado a %1: não é uma tabela da planta.").arg(table);
        if (roleMissing)
            return roleRequiredMessage(QStringLiteral("tabela %1").arg(table));
        return {};
    }
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        const QString table = text(a1);
        // Only a change of structure writes the schema, and each of those is
        // refused under its own name; SQLite itself refuses the rest.
        if (isSchemaTable(table))
            return {};
        const sql::CatalogTable *t = sql::Catalog::plant().table(table);
        if (t && t->temporary && inItsOwnPlace(table, text(database)))
            return roleMissing ? roleRequiredMessage(QStringLiteral("tabela %1").arg(table)) : QString();
        if (isAccountTable(table))
            return QStringLiteral("Gravação recusada em %1: usuários, empresas e senhas são administrados pelo dono "
                                  "do arquivo com r11-plantdb.")
                .arg(table);
        return QStringLiteral("Gravação recusada em %1: o papel %2 só grava em TALVEX.CLAUSULA_IN.").arg(table, role());
    }
    case SQLITE_PRAGMA:
        if (isReadingPragma(text(a1), a2))
            return {};
        return QStringLiteral("Comando recusado: o papel %1 não permite alterar configurações do banco de dados "
                              "(PRAGMA %2).")
            .arg(role(), text(a1));
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        // VACUUM attaches its copy too.
        return QStringLiteral("Comando recusado: o papel %1 não permite anexar ou copiar arquivos de banco de dados "
                              "(ATTACH, DETACH, VACUUM).")
            .arg(role());
    default: break;
    }
    const QString change = structureChange(action, a1, a2);
    if (!change.isEmpty())
        return change;
    return QStringLiteral("Comando recusado: operação %1 não permitida ao papel %2.").arg(action).arg(role());
}

int authorize(void *data, int action, const char *a1, const char *a2, const char *database, const char *via)
{
    auto *s = static_cast<SessionState *>(data);
    const QString refusal
        = s->internal > 0 ? routineRefusal(action, a1, database, via) : userRefusal(*s, action, a1, a2, database);
    if (refusal.isEmpty())
        return SQLITE_OK;
    if (s->refusal.isEmpty()) // the first reason stands
        s->refusal = refusal;
    return SQLITE_DENY;
}

} // namespace

QString roleRequiredMessage(const QString &object)
{
    return QStringLiteral("Acesso negado a %1: o papel %2 não está habilitado.").arg(object, role());
}

void installAuthorizer(sqlite3 *db, SessionState *state)
{
    sqlite3_set_authorizer(db, authorize, state);
}

} // namespace r11::plantdb

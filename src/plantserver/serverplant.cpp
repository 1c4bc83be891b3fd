#include "serverplant.h"

#include "base/errors.h"
#include "plantdb/plantfile.h"
#include "rolefunctions.h"
#include "roleproof.h"
#include "serverlink.h"
#include "sessionlistfunctions.h"
#include "sql/catalog.h"
#include "sql/dialectrewriter.h"
#include "sql/routinebodies.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace r11::plantserver {

namespace {

// The plant's routines and the helpers its statements call live in R11; the
// rows of its tables in R11_DATA and the role's password hash in R11_PRIVATE,
// which no plant user may even look into.
const QStringList kOwnSchemas {QStringLiteral("r11"), QStringLiteral("r11_private"), QStringLiteral("r11_data")};

QString lower(const char *name)
{
    return QString::fromLatin1(name).toLower();
}

// A catalog table's name on the server, the view the statements read: its schema and table.
QString serverTable(const sql::CatalogTable &table)
{
    return lower(table.name);
}

// Where its rows are: R11_DATA.SCHEMA__TABLE.
QString storedTable(const QString &catalogName)
{
    return QStringLiteral("r11_data.") + catalogName.toLower().replace(QLatin1Char('.'), QStringLiteral("__"));
}
QString storedTable(const sql::CatalogTable &table)
{
    return storedTable(QLatin1String(table.name));
}
bool isAccountTable(const sql::CatalogTable &table)
{
    return QLatin1String(table.name) == QLatin1String("TALVEX.USUARIO_EMPRESA");
}

// The server functions' signatures, by routine.
struct Signature {
    const char *routine;
    const char *arguments;
    const char *result;
};
const Signature kSignatures[] = {
    {"TALVEX.PERMISSAO_EMPRESA", "NUMERIC", "BIGINT"},
    {"TALVEX_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO", "NUMERIC, TIMESTAMP(0)", "BIGINT"},
    {"TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE_CIDADE", "NUMERIC", "VARCHAR"},
    {"TALVEX_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE", "NUMERIC", "VARCHAR"},
    {"TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE", "NUMERIC", "VARCHAR"},
};

// A routine's body in the server's dialect: the same production text the
// embedded database runs, its parameters as the function's arguments.
QString serverBody(const sql::RoutineBodies::Body &body)
{
    QString text = QString::fromUtf8(body.text);
    text.replace(QStringLiteral(":USUARIO"), QStringLiteral("USER"));
    sql::RewriteContext ctx;
    ctx.target = sql::Target::Server;
    QString out = sql::DialectRewriter(ctx).rewrite(text);
    for (qsizetype i = 0; i < body.parameters.size(); ++i)
        out.replace(
            QRegularExpression(QStringLiteral(":%1\\b").arg(body.parameters.at(i))), QStringLiteral("$%1").arg(i + 1));
    return out;
}

// A value of an embedded plant's row as COPY's text format writes it.
void appendCopyValue(QByteArray &out, sqlite3_stmt *row, int column)
{
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL: out += "\\N"; return;
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(row, column));
        out += "\\\\x";
        out += QByteArray::fromRawData(bytes, sqlite3_column_bytes(row, column)).toHex();
        return;
    }
    default: break;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    const int size = sqlite3_column_bytes(row, column);
    for (int i = 0; i < size; ++i) {
        switch (text[i]) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += text[i];
        }
    }
}

} // namespace

QString memberRoleFor(const QString &database)
{
    // A role's name has at most 63 bytes on the server; a longer one would be cut, and could meet another's.
    const QString name = QLatin1String(plantdb::PlantFile::kRole) + QLatin1Char('@') + database;
    if (name.toUtf8().size() <= 63)
        return name;
    return QLatin1String(plantdb::PlantFile::kRole) + QLatin1Char('@')
        + QString::fromLatin1(QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

void ServerPlant::checkEmpty()
{
    QStringList schemas = kOwnSchemas;
    for (const sql::CatalogTable &table : sql::Catalog::plant().tables())
        if (!table.temporary)
            schemas << serverTable(table).section(QLatin1Char('.'), 0, 0);
    schemas.removeDuplicates();
    const QList<ServerLink::Row> found = link_.query(
        QStringLiteral("SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname = ANY (string_to_array($1, ','))"),
        {schemas.join(QLatin1Char(','))});
    if (!found.isEmpty())
        throw DatabaseError(QStringLiteral("O banco já tem um banco de planta (o esquema %1 existe); nada foi "
                                           "alterado.")
                                .arg(found.first().value(0).value_or(QString())));
}

QString ServerPlant::cryptoSchema()
{
    const QList<ServerLink::Row> rows = link_.query(
        QStringLiteral("SELECT n.nspname FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n ON n.oid = "
                       "e.extnamespace WHERE e.extname = 'pgcrypto'"));
    if (rows.isEmpty() || !rows.first().value(0))
        throw DatabaseError(QStringLiteral("A extensão pgcrypto não está no banco."));
    return link_.identifier(*rows.first().value(0));
}

void ServerPlant::createSchema(const QString &rolePassword)
{
    const sql::Catalog &catalog = sql::Catalog::plant();
    // pgcrypto checks the role's proofs. It goes where no plant user may look
    // (unless the database has it already); nothing else is installed: every
    // function a plant user may call is the plant's own.
    link_.execute(QStringLiteral("CREATE SCHEMA r11; CREATE SCHEMA r11_private; CREATE SCHEMA r11_data;\n"
                                 "CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA r11_private;"));
    const QString crypto = cryptoSchema();
    const QString database
        = link_.query(QStringLiteral("SELECT pg_catalog.current_database()")).first().first().value_or(QString());
    const QString members = link_.identifier(memberRoleFor(database));

    QStringList schemas;
    for (const sql::CatalogTable &table : catalog.tables())
        if (!table.temporary)
            schemas << serverTable(table).section(QLatin1Char('.'), 0, 0);
    schemas.removeDuplicates();
    QString ddl = QStringLiteral(
        "CREATE TABLE r11_private.plant (version INTEGER NOT NULL, member_role TEXT NOT NULL, role_salt BYTEA NOT "
        "NULL, role_iterations INTEGER NOT NULL, role_stored_key BYTEA NOT NULL, session_secret BYTEA NOT NULL);\n"
        "CREATE SEQUENCE r11_private.failures_others;\n");
    for (const QString &schema : schemas)
        ddl += QStringLiteral("CREATE SCHEMA %1;\n").arg(schema);
    ddl += roleFunctions(crypto) + sessionListFunctions();
    for (const sql::CatalogTable &table : catalog.tables()) {
        if (table.temporary)
            continue;
        QStringList parts;
        for (const sql::CatalogColumn &c : table.columns)
            parts << QStringLiteral("%1 %2").arg(lower(c.name), sql::Catalog::serverType(QLatin1String(c.type)));
        if (table.primaryKey)
            parts << QStringLiteral("PRIMARY KEY (%1)").arg(lower(table.primaryKey));
        // The rows live apart; the plant's name is a view that lets them
        // through only to a session whose role is on (a check made once per
        // statement, even where the view is read once per row of another).
        ddl += QStringLiteral(
            "CREATE TABLE %1 (%2);\n"
            "CREATE VIEW %3 AS SELECT * FROM %1 WHERE (SELECT r11.r11_role_is_on() OR r11.r11_role_refused(%4));\n")
                   .arg(storedTable(table), parts.join(QStringLiteral(", ")), serverTable(table),
                       link_.literal(QStringLiteral("tabela ") + QLatin1String(table.name)));
    }
    // The plant's members are a group of its own: logins are the cluster's,
    // but another plant on the same server has other members.
    ddl += QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = %1) THEN "
                          "CREATE ROLE %2 NOLOGIN; END IF; END $$;\n")
               .arg(link_.literal(memberRoleFor(database)), members);
    link_.execute(ddl);
    const RoleVerifier verifier = RoleVerifier::make(rolePassword);
    link_.query(
        QStringLiteral("INSERT INTO r11_private.plant VALUES (2, $1, pg_catalog.decode($2, 'hex'), $3::integer, "
                       "pg_catalog.decode($4, 'hex'), %1.gen_random_bytes(32))")
            .arg(crypto),
        {memberRoleFor(database), QString::fromLatin1(verifier.salt.toHex()), QString::number(verifier.iterations),
            QString::fromLatin1(verifier.storedKey.toHex())});

    QString functions;
    for (const Signature &signature : kSignatures) {
        const sql::CatalogRoutine *routine = catalog.routine(QLatin1String(signature.routine));
        const sql::RoutineBodies::Body *body = sql::RoutineBodies::of(QLatin1String(signature.routine));
        if (!routine || !body)
            throw Error(QStringLiteral("Rotina fora do catálogo: %1").arg(QLatin1String(signature.routine)));
        // The views check the role. Only the companies' routine runs as the
        // owner: it reads whose companies are whose, which the role does not.
        functions += QStringLiteral("CREATE FUNCTION %1(%2) RETURNS %3 LANGUAGE sql STABLE%4 AS $f$\n  %5 $f$;\n")
                         .arg(sql::Catalog::serverName(*routine).toLower(), QLatin1String(signature.arguments),
                             QLatin1String(signature.result),
                             body->ownerOnly ? QStringLiteral(" SECURITY DEFINER %1").arg(kFixedPath) : QString(),
                             serverBody(*body));
    }

    // Rights: only the plant's members connect, and they read the plant's
    // views (not the accounts) and run its routines; the rows themselves and
    // the secrets are the owner's. A member makes no object anywhere, not
    // even a temporary one: an operator of a member's own would be shown the
    // planner's statistics of the rows behind the views (their most common
    // values), which the views' own check cannot hide without making every
    // report slower. The session's own lists live in its settings
    // (sessionlistfunctions.h).
    QString rights = QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC;\n"
                                    "GRANT CONNECT ON DATABASE %1 TO %2;\n"
                                    "DO $$ BEGIN IF EXISTS (SELECT FROM pg_catalog.pg_namespace WHERE nspname = "
                                    "'public') THEN REVOKE CREATE ON SCHEMA public FROM PUBLIC; END IF; END $$;\n"
                                    "REVOKE ALL ON ALL FUNCTIONS IN SCHEMA r11, r11_private FROM PUBLIC;\n"
                                    "REVOKE ALL ON ALL SEQUENCES IN SCHEMA r11_private FROM PUBLIC;\n"
                                    "GRANT USAGE ON SCHEMA r11 TO %2;\n"
                                    "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA r11 TO %2;\n")
                         .arg(link_.identifier(database), members);
    for (const QString &schema : schemas)
        rights += QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2;\n").arg(schema, members);
    for (const sql::CatalogTable &table : catalog.tables())
        if (!table.temporary && !isAccountTable(table))
            rights += QStringLiteral("GRANT SELECT ON %1 TO %2;\n").arg(serverTable(table), members);
    link_.execute(functions + rights);
}

void ServerPlant::copyRows(sqlite3 *source)
{
    for (const sql::CatalogTable &table : sql::Catalog::plant().tables()) {
        if (table.temporary || isAccountTable(table))
            continue;
        QStringList columns;
        for (const sql::CatalogColumn &c : table.columns)
            columns << QLatin1String(c.name);
        const QByteArray select = QStringLiteral("SELECT %1 FROM \"%2\"")
                                      .arg(columns.join(QStringLiteral(", ")), QLatin1String(table.name))
                                      .toUtf8();
        sqlite3_stmt *rows = nullptr;
        if (sqlite3_prepare_v2(source, select.constData(), int(select.size()), &rows, nullptr) != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(source)));
        const int count = int(columns.size());
        try {
            link_.copyIn(QStringLiteral("COPY %1 (%2) FROM STDIN")
                             .arg(storedTable(table), columns.join(QStringLiteral(", ")).toLower()),
                [&](QByteArray &out) {
                    // About 256 KiB a chunk.
                    while (out.size() < (256 << 10)) {
                        const int rc = sqlite3_step(rows);
                        if (rc == SQLITE_DONE)
                            return false;
                        if (rc != SQLITE_ROW)
                            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(source)));
                        for (int c = 0; c < count; ++c) {
                            if (c > 0)
                                out += '\t';
                            appendCopyValue(out, rows, c);
                        }
                        out += '\n';
                    }
                    return true;
                });
        } catch (...) {
            sqlite3_finalize(rows);
            throw;
        }
        sqlite3_finalize(rows);
    }
}

void ServerPlant::createIndexes()
{
    QString ddl;
    for (const sql::CatalogIndex &index : sql::Catalog::plant().indexes())
        ddl += QStringLiteral("CREATE INDEX %1 ON %2 (%3);\n")
                   .arg(lower(index.name), storedTable(QLatin1String(index.table)), lower(index.columns));
    link_.execute(ddl + QStringLiteral("ANALYZE;"));
}

} // namespace r11::plantserver

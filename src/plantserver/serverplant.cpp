#include "serverplant.h"

#include "base/errors.h"
#include "plantdb/plantfile.h"
#include "plantdb/username.h"
#include "serverdialect.h"
#include "serverlink.h"
#include "sql/catalog.h"
#include "sql/dialectrewriter.h"
#include "sql/routinebodies.h"

#include <QRegularExpression>

namespace r11::plantserver {

namespace {

const QString kRole = QLatin1String(plantdb::PlantFile::kRole);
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
const QString kCompanies = storedTable(QStringLiteral("TALVEX_FIS.EMPRESA"));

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
    const QString role = link_.identifier(kRole);
    // orafce gives the production dialect's SUBSTR; pgcrypto the role password's hash.
    link_.execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS orafce; CREATE EXTENSION IF NOT EXISTS pgcrypto"));
    const QString crypto = cryptoSchema();
    // The marker of an enabled role is a temporary table of the session that
    // this owner made: a plant user can neither make one of the owner's nor
    // drop it, and the server drops it with the session.
    const QString owner
        = link_.query(QStringLiteral("SELECT current_user::regrole::oid")).first().first().value_or(QString());

    QStringList schemas;
    for (const sql::CatalogTable &table : catalog.tables())
        if (!table.temporary)
            schemas << serverTable(table).section(QLatin1Char('.'), 0, 0);
    schemas.removeDuplicates();
    QString ddl
        = QStringLiteral("CREATE SCHEMA r11;\nCREATE SCHEMA r11_private;\nCREATE SCHEMA r11_data;\n"
                         "CREATE TABLE r11_private.plant (version INTEGER NOT NULL, role_hash TEXT NOT NULL);\n");
    for (const QString &schema : schemas)
        ddl += QStringLiteral("CREATE SCHEMA %1;\n").arg(schema);
    ddl += QStringLiteral(R"SQL(
CREATE FUNCTION r11.r11_role_is_on() RETURNS BOOLEAN LANGUAGE sql STABLE AS $f$
  SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_class c
                  WHERE c.relnamespace = pg_catalog.pg_my_temp_schema() AND c.relname = 'r11_role_on'
                    AND c.relowner = %1::oid) $f$;
-- Stable, so that a view's check is one filter of the statement, made before any row is read.
CREATE FUNCTION r11.r11_role_refused(object TEXT) RETURNS BOOLEAN LANGUAGE plpgsql STABLE AS $f$
BEGIN
  RAISE EXCEPTION USING ERRCODE = '42501',
    MESSAGE = pg_catalog.format('Acesso negado a %s: o papel %s não está habilitado.', object, %2);
END $f$;
)SQL")
               .arg(owner, link_.literal(kRole));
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
    // The role is the cluster's: another plant of the same server may have made it.
    ddl += QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = %1) THEN "
                          "CREATE ROLE %2 NOLOGIN; END IF; END $$;\n")
               .arg(link_.literal(kRole), role);
    link_.execute(ddl);
    link_.query(
        QStringLiteral("INSERT INTO r11_private.plant VALUES (1, %1.crypt($1, %1.gen_salt('bf', 10)))").arg(crypto),
        {rolePassword});

    QString functions = QStringLiteral(R"SQL(
CREATE FUNCTION r11.r11_set_role(role TEXT, password TEXT) RETURNS VOID LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp AS $f$
BEGIN
  IF r11.r11_role_is_on() THEN
    DROP TABLE pg_temp.r11_role_on;
  END IF;
  IF role IS NULL THEN
    RETURN;
  END IF;
  IF role <> %1 THEN
    RAISE EXCEPTION USING ERRCODE = '42704', MESSAGE = format('O papel %s não existe.', role);
  END IF;
  IF password IS NULL OR NOT EXISTS (SELECT 1 FROM r11_private.plant p WHERE p.role_hash = %2.crypt(password, p.role_hash)) THEN
    RAISE EXCEPTION USING ERRCODE = '28P01',
      MESSAGE = format('Senha inválida para o papel %s; o papel não foi habilitado.', role);
  END IF;
  CREATE TEMPORARY TABLE r11_role_on ();
END $f$;

CREATE FUNCTION r11.r11_role_enabled() RETURNS BOOLEAN LANGUAGE sql STABLE AS $f$
  SELECT r11.r11_role_is_on() OR r11.r11_role_refused('papel ' || %1) $f$;

CREATE FUNCTION r11.r11_user() RETURNS TEXT LANGUAGE sql STABLE AS $f$
  SELECT translate(session_user::text, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') $f$;

CREATE FUNCTION r11.r11_substr(value TEXT, start NUMERIC) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $f$
  SELECT nullif(oracle.substr(value, trunc(start)::integer), '') $f$;
CREATE FUNCTION r11.r11_substr(value TEXT, start NUMERIC, length NUMERIC) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN length < 1 THEN NULL
              ELSE nullif(oracle.substr(value, trunc(start)::integer, trunc(length)::integer), '') END $f$;

CREATE FUNCTION r11.talvex__set_nls_parameters() RETURNS VOID LANGUAGE sql AS $f$
  SELECT set_config('datestyle', 'ISO, DMY', false) $f$;
CREATE FUNCTION r11.talvex__pkg_talvex__set_empresa(company NUMERIC) RETURNS VOID LANGUAGE sql AS $f$
  SELECT set_config('r11.empresa', coalesce(company::text, ''), false) $f$;
-- Company 0 until one is set, as a new session of the embedded database has it.
CREATE FUNCTION r11.talvex__pkg_talvex__get_empresa() RETURNS NUMERIC LANGUAGE sql STABLE AS $f$
  SELECT CASE WHEN current_setting('r11.empresa', true) IS NULL THEN 0
              ELSE nullif(current_setting('r11.empresa', true), '')::numeric END $f$;
)SQL")
                            .arg(link_.literal(kRole), crypto);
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
                             body->ownerOnly ? QStringLiteral(" SECURITY DEFINER SET search_path = pg_catalog, pg_temp")
                                             : QString(),
                             serverBody(*body));
    }

    // Rights: the role reads the plant's views (not the accounts) and runs
    // its routines; the rows themselves and the secrets are the owner's.
    QString rights = QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA r11 FROM PUBLIC;\n"
                                    "GRANT USAGE ON SCHEMA r11 TO %1;\n"
                                    "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA r11 TO %1;\n")
                         .arg(role);
    for (const QString &schema : schemas)
        rights += QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2;\n").arg(schema, role);
    for (const sql::CatalogTable &table : catalog.tables())
        if (!table.temporary && !isAccountTable(table))
            rights += QStringLiteral("GRANT SELECT ON %1 TO %2;\n").arg(serverTable(table), role);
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

bool ServerPlant::loginExists(const QString &login)
{
    return !link_.query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1"), {login}).isEmpty();
}

void ServerPlant::checkPlantUser(const QString &name, const QString &login)
{
    const QList<ServerLink::Row> rows
        = link_.query(QStringLiteral("SELECT pg_catalog.pg_has_role(r.oid, $2, 'MEMBER') FROM pg_catalog.pg_roles r "
                                     "WHERE r.rolname = $1 AND NOT r.rolsuper"),
            {login, kRole});
    if (rows.isEmpty() || rows.first().value(0) != std::optional<QString>(QStringLiteral("t")))
        throw DatabaseError(QStringLiteral("Usuário não encontrado no banco de planta: %1").arg(name));
}

void ServerPlant::checkCompanies(const QList<int> &companies)
{
    for (int company : companies)
        if (link_
                .query(QStringLiteral("SELECT 1 FROM %1 WHERE codigo_empresa = $1").arg(kCompanies),
                    {QString::number(company)})
                .isEmpty())
            throw DatabaseError(QStringLiteral("Empresa não encontrada: %1; nada foi alterado.").arg(company));
}

QList<ServerPlant::Account> ServerPlant::accounts()
{
    QList<Account> out;
    const QList<ServerLink::Row> rows = link_.query(
        QStringLiteral("SELECT r.rolname, string_agg(u.codigo_empresa::text, ',' ORDER BY u.codigo_empresa) "
                       "FROM pg_catalog.pg_roles r LEFT JOIN r11_data.talvex__usuario_empresa u ON u.usuario = "
                       "translate(r.rolname, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') "
                       "WHERE pg_catalog.pg_has_role(r.oid, $1, 'MEMBER') AND r.rolname <> $1 AND r.rolcanlogin AND NOT r.rolsuper "
                       "GROUP BY r.rolname ORDER BY r.rolname"),
        {kRole});
    for (const ServerLink::Row &row : rows) {
        Account a {plantdb::UserName::stored(row.value(0).value_or(QString())), {}};
        for (const QString &code : row.value(1).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
            a.companies << code.toInt();
        out << a;
    }
    return out;
}

bool ServerPlant::createUser(
    const QString &name, const QString &password, const QList<int> &companies, Existing existing)
{
    const QString stored = plantdb::UserName::forNewUser(name);
    const QString login = plantserver::loginName(stored);
    checkCompanies(companies);
    const bool exists = loginExists(login);
    if (exists) {
        if (existing == Existing::Refuse)
            throw DatabaseError(QStringLiteral("O usuário %1 já existe no servidor; nada foi alterado.").arg(stored));
        link_.execute(QStringLiteral("GRANT %1 TO %2").arg(link_.identifier(kRole), link_.identifier(login)));
    } else {
        // The verifier is made here: the password never travels in a statement.
        link_.execute(
            QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 IN ROLE %3")
                .arg(link_.identifier(login), link_.literal(QString::fromUtf8(link_.passwordVerifier(login, password))),
                    link_.identifier(kRole)));
    }
    grantCompanies(stored, companies);
    return !exists;
}

void ServerPlant::setUserPassword(const QString &name, const QString &password)
{
    const QString stored = plantdb::UserName::stored(name);
    const QString login = plantserver::loginName(stored);
    checkPlantUser(stored, login);
    link_.execute(
        QStringLiteral("ALTER ROLE %1 PASSWORD %2")
            .arg(link_.identifier(login), link_.literal(QString::fromUtf8(link_.passwordVerifier(login, password)))));
}

void ServerPlant::removeUser(const QString &name)
{
    const QString stored = plantdb::UserName::stored(name);
    const QString login = plantserver::loginName(stored);
    checkPlantUser(stored, login);
    link_.query(QStringLiteral("DELETE FROM r11_data.talvex__usuario_empresa WHERE usuario = $1"), {stored});
    link_.execute(QStringLiteral("DROP ROLE %1").arg(link_.identifier(login)));
}

void ServerPlant::grantCompanies(const QString &name, const QList<int> &companies)
{
    const QString stored = plantdb::UserName::stored(name);
    checkPlantUser(stored, plantserver::loginName(stored));
    checkCompanies(companies);
    for (int company : companies)
        link_.query(QStringLiteral(
                        "INSERT INTO r11_data.talvex__usuario_empresa (usuario, codigo_empresa) SELECT $1::varchar, "
                        "$2::numeric WHERE NOT EXISTS (SELECT 1 FROM r11_data.talvex__usuario_empresa WHERE usuario = "
                        "$1::varchar AND codigo_empresa = $2::numeric)"),
            {stored, QString::number(company)});
}

void ServerPlant::revokeCompanies(const QString &name, const QList<int> &companies)
{
    const QString stored = plantdb::UserName::stored(name);
    checkPlantUser(stored, plantserver::loginName(stored));
    checkCompanies(companies);
    for (int company : companies)
        link_.query(
            QStringLiteral("DELETE FROM r11_data.talvex__usuario_empresa WHERE usuario = $1 AND codigo_empresa = $2"),
            {stored, QString::number(company)});
}

void ServerPlant::setRolePassword(const QString &password)
{
    const QString crypto = cryptoSchema();
    link_.query(
        QStringLiteral("UPDATE r11_private.plant SET role_hash = %1.crypt($1, %1.gen_salt('bf', 10))").arg(crypto),
        {password});
}

} // namespace r11::plantserver

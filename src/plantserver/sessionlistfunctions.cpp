/*
 * Builds the SQL that keeps a session's temporary lists in settings: per temporary table of the
 * catalog, one function reads the list, one adds a row and one deletes rows, all three working on
 * the same JSON array. sessionListFunctions gathers these definitions and ends with
 * r11.r11_open_session, which resets each list. Only text is made here; the caller runs it.
 */
#include "sessionlistfunctions.h"

#include "rolefunctions.h"
#include "sql/catalog.h"
#include "sql/sessionlists.h"

#include <QStringList>

namespace r11::plantserver {

namespace {

QString lower(const QString &name)
{
    return name.toLower();
}

// The DDL of one list's three functions.
QString listFunctions(const sql::CatalogTable &list)
{
    const QString setting = QStringLiteral("r11.lista_") + lower(sql::sessionListFunction(list));
    // A setting never written reads as NULL and a reset one as '', and both become '[]', so the
    // list is empty and the cast to jsonb does not fail.
    const QString rows = QStringLiteral("coalesce(nullif(current_setting('%1', true), ''), '[]')::jsonb").arg(setting);
    QStringList columns, reads, parameters, fields;
    for (const sql::CatalogColumn &c : list.columns) {
        const QString name = lower(QString::fromLatin1(c.name));
        const QString type = sql::Catalog::serverType(QLatin1String(c.type));
        columns << QStringLiteral("%1 %2").arg(name, type);
        reads << QStringLiteral("(e->>'%1')::%2").arg(name, type);
        parameters << QStringLiteral("%1 %2 DEFAULT NULL").arg(name, type);
        // Cast as a column would take the value: rounded to its scale, refused past its digits.
        fields << QStringLiteral("'%1', %1::%2").arg(name, type);
    }
    const QString function = QStringLiteral("r11.") + lower(sql::sessionListFunction(list));
    // r11_linha is a row's place in the array, from 1. Deleting row 2 of three leaves the others
    // numbered 1 and 2, so numbers read before a deletion do not hold after it. Nulls are stripped
    // on insertion and come back as NULL because the key is absent.
    return QStringLiteral(
        "CREATE FUNCTION %1() RETURNS TABLE (%2, r11_linha INTEGER) LANGUAGE sql STABLE ROWS 20 AS $f$\n"
        "  SELECT %3, o::integer FROM jsonb_array_elements(%4) WITH ORDINALITY AS l(e, o) $f$;\n"
        "CREATE FUNCTION %1_inserir(%5) RETURNS INTEGER LANGUAGE sql VOLATILE AS $f$\n"
        "  SELECT 1 FROM (SELECT set_config('%6', (%4 || "
        "jsonb_build_array(jsonb_strip_nulls(jsonb_build_object(%7))))::text,"
        " false)) s $f$;\n"
        "CREATE FUNCTION %1_excluir(linhas INTEGER[]) RETURNS INTEGER LANGUAGE sql VOLATILE AS $f$\n"
        "  SELECT count(*)::integer FROM (SELECT set_config('%6', coalesce((SELECT jsonb_agg(e ORDER BY o) FROM "
        "jsonb_array_elements(%4) WITH ORDINALITY AS l(e, o) WHERE o <> ALL (linhas)), '[]')::text, false)) s,"
        " unnest(linhas) $f$;\n")
        .arg(function, columns.join(QStringLiteral(", ")), reads.join(QStringLiteral(", ")), rows,
            parameters.join(QStringLiteral(", ")), setting, fields.join(QStringLiteral(", ")));
}

} // namespace

QString sessionListFunctions()
{
    QString ddl, empty;
    for (const sql::CatalogTable &table : sql::Catalog::plant().tables()) {
        if (!table.temporary)
            continue;
        ddl += listFunctions(table);
        // This name must stay the one listFunctions builds, or the old rows would outlive the
        // reset.
        empty += QStringLiteral("  SELECT set_config('r11.lista_%1', '', false);\n")
                     .arg(lower(sql::sessionListFunction(table)));
    }
    return ddl
        + QStringLiteral(
            "CREATE FUNCTION r11.r11_open_session() RETURNS VOID LANGUAGE sql VOLATILE %1 AS $f$\n%2$f$;\n")
              .arg(QLatin1String(kFixedPath), empty);
}

} // namespace r11::plantserver

#pragma once
// The plant database's tables and routines as the production statements name
// them. One file holds every schema, so a table "SCHEMA.TABLE" is stored under
// that very name (a quoted identifier with the dot inside); the rewriter only
// quotes it. Declared types are the production ones so that a result column
// carries its real precision and scale.
#include <QString>
#include <QStringList>
#include <vector>

namespace r11::sql {

struct CatalogColumn {
    const char *name;
    const char *type; // declared type: NUMBER(p,s), DATE, VARCHAR2(n), BLOB
};

struct CatalogTable {
    const char *name; // "SCHEMA.TABLE"
    std::vector<CatalogColumn> columns;
    const char *primaryKey = nullptr; // column list of the primary key, or null
    bool temporary = false; // private to each connection
};

// The indexes the plant's statements look rows up by, made after bulk loading.
struct CatalogIndex {
    const char *name;
    const char *table; // "SCHEMA.TABLE"
    const char *columns;
};

struct CatalogRoutine {
    const char *name; // "SCHEMA.PACKAGE.ROUTINE" or "SCHEMA.ROUTINE"
    const char *sqlName; // the function registered on the connection
    int arguments;
    bool procedure; // may stand alone in an anonymous block
};

class Catalog {
public:
    static const Catalog &plant();

    const std::vector<CatalogTable> &tables() const { return tables_; }
    const std::vector<CatalogRoutine> &routines() const { return routines_; }
    const std::vector<CatalogIndex> &indexes() const { return indexes_; }

    // Both without regard to case; null when unknown.
    const CatalogTable *table(const QString &name) const;
    const CatalogRoutine *routine(const QString &qualifiedName) const;
    bool isSchema(const QString &name) const;
    // A table of the plant (every schema), as opposed to the database's own bookkeeping.
    bool isPlantTable(const QString &storedName) const;

    // The declared type of a column of a table, empty when either is unknown.
    QString columnType(const QString &table, const QString &column) const;
    bool hasColumn(const QString &table, const QString &column) const;

    // CREATE TABLE text of one table.
    static QString createStatement(const CatalogTable &table);

    // On the PostgreSQL server: schema R11 holds the plant's routines under
    // their registered names, and a column's declared type has the server's
    // spelling (NUMERIC, VARCHAR, TIMESTAMP(0), BYTEA).
    static QString serverName(const CatalogRoutine &routine);
    static QString serverType(const QString &declaredType);

private:
    Catalog();
    std::vector<CatalogTable> tables_;
    std::vector<CatalogRoutine> routines_;
    std::vector<CatalogIndex> indexes_;
    QStringList schemas_;
};

} // namespace r11::sql

/*
 * Keeps the plant's tables, routines and indexes as literal lists and answers questions about them
 * by name. The constructor loads the three lists and derives the schema names from the tables,
 * after which nothing changes, so lookups can hand out pointers into the lists. DialectRewriter
 * uses those lookups to decide whether a dotted name is a routine, a table or neither. The static
 * functions turn an entry into text: a CREATE TABLE in production types, or the PostgreSQL
 * server's name or type.
 */
#include "catalog.h"

namespace r11::sql {

namespace {

// Types shared by many columns are spelled once, so that a key such as ID_CAMARA and the columns
// referring to it agree. serverType() recognises these spellings, DATE only as the whole text.
constexpr const char *kId = "NUMBER(9,0)";
// Twelve digits instead of nine, for ID_REGISTRO_ABATE and the keys of the two tables that refer
// to it; a column repeating such a key needs this type too.
constexpr const char *kBigId = "NUMBER(12,0)";
constexpr const char *kCompany = "NUMBER(4,0)";
constexpr const char *kFlag = "NUMBER(1,0)";
constexpr const char *kDate = "DATE";

// Names are written in upper case with one dot: mapNames() upper-cases the name it quotes, while
// createStatement() quotes the name exactly as it stands here.
std::vector<CatalogTable> plantTables()
{
    // A key of several columns is one comma-separated text, as in USUARIO_EMPRESA. CLAUSULA_IN
    // gives nullptr for its key only to reach the last field, which makes it temporary; on the
    // server its name becomes a function call instead.
    return {
        {"TALVEX_FIS.EMPRESA",
            {{"CODIGO_EMPRESA", kCompany}, {"RAZAO_SOCIAL", "VARCHAR2(60)"}, {"NOME_FANTASIA", "VARCHAR2(40)"},
                {"SIF", "VARCHAR2(10)"}, {"CIDADE", "VARCHAR2(40)"}, {"UF", "VARCHAR2(2)"}, {"LOGOTIPO", "BLOB"}},
            "CODIGO_EMPRESA"},
        {"TALVEX_PCP.LINHA_PRODUCAO",
            {{"ID_LINHA_PRODUCAO", kId}, {"CODIGO_EMPRESA", kCompany}, {"DESCRICAO", "VARCHAR2(60)"}, {"ATIVA", kFlag},
                {"TIPO_PROCESSO", "VARCHAR2(1)"}, {"SIF", "VARCHAR2(10)"}, {"LOCAL_PRODUCAO", "VARCHAR2(60)"}},
            "ID_LINHA_PRODUCAO"},
        {"TALVEX_MAT.CAMARA",
            {{"ID_CAMARA", kId}, {"CODIGO_CAMARA", "NUMBER(6,0)"}, {"NUMERO_CAMARA", "NUMBER(3,0)"},
                {"DESCRICAO", "VARCHAR2(60)"}, {"ATIVO", kFlag}, {"TIPO_CAMARA", "VARCHAR2(1)"},
                {"CAPACIDADE", "NUMBER(5,0)"}},
            "ID_CAMARA"},
        {"TALVEX_MAT.ALMOXARIFADO",
            {{"CODIGO_ALMOXARIFADO", "NUMBER(6,0)"}, {"CODIGO_EMPRESA", kCompany}, {"DESCRICAO", "VARCHAR2(60)"}},
            "CODIGO_ALMOXARIFADO"},
        {"TALVEX_MAT.ENDERECO_ALMOXARIFADO",
            {{"ID_ENDERECO_ALMOXARIFADO", kId}, {"CODIGO_ALMOXARIFADO", "NUMBER(6,0)"}, {"ID_CAMARA", kId},
                {"DESCRICAO", "VARCHAR2(60)"}},
            "ID_ENDERECO_ALMOXARIFADO"},
        {"TALVEX_FIN.CEP",
            {{"CEP", "VARCHAR2(8)"}, {"LOGRADOURO", "VARCHAR2(80)"}, {"CIDADE", "VARCHAR2(40)"}, {"UF", "VARCHAR2(2)"}},
            "CEP"},
        {"TALVEX_PEC.PARAMETROS",
            {{"CODIGO_EMPRESA", kCompany}, {"DATA_EMISSAO_RELATORIO", kFlag},
                {"UTILIZA_DESCLASSIFICACAO_BANDA", kFlag}},
            "CODIGO_EMPRESA"},
        {"TALVEX_PEC.PECUARISTA", {{"ID_PECUARISTA", kId}, {"NOME", "VARCHAR2(80)"}, {"CPF_CNPJ", "VARCHAR2(14)"}},
            "ID_PECUARISTA"},
        {"TALVEX_PEC.PROPRIEDADE_RURAL",
            {{"ID_PROPRIEDADE_RURAL", kId}, {"NOME", "VARCHAR2(80)"}, {"ID_PECUARISTA", kId}, {"CEP", "VARCHAR2(8)"}},
            "ID_PROPRIEDADE_RURAL"},
        {"TALVEX_PEC.ORDEM_COMPRA_GADO",
            {{"ID_ORDEM_COMPRA_GADO", kId}, {"CODIGO_EMPRESA", kCompany}, {"ID_PROPRIEDADE_RURAL", kId},
                {"ID_PECUARISTA", kId}, {"DATA_COMPRA", kDate}, {"QUANTIDADE", "NUMBER(5,0)"}},
            "ID_ORDEM_COMPRA_GADO"},
        {"TALVEX_PEC.DESTINO_ABATE",
            {{"ID_DESTINO_ABATE", kId}, {"SIGLA", "VARCHAR2(10)"}, {"DESCRICAO", "VARCHAR2(60)"},
                {"PRIORIDADE", "NUMBER(3,0)"}, {"CLASSIFICACAO_RASTREABILIDADE", "VARCHAR2(20)"}},
            "ID_DESTINO_ABATE"},
        {"TALVEX_PEC.LOTE_ABATE",
            {{"ID_LOTE_ABATE", kId}, {"SEQUENCIA", kId}, {"DATA", kDate}, {"ID_ORDEM_COMPRA_GADO", kId},
                {"ID_DESTINO_ABATE", kId}, {"QUANTIDADE", "NUMBER(5,0)"}},
            "ID_LOTE_ABATE"},
        {"TALVEX_PEC.TIPIFICACAO_GADO",
            {{"ID_TIPIFICACAO_GADO", kId}, {"SIGLA", "VARCHAR2(5)"}, {"DESCRICAO", "VARCHAR2(60)"}},
            "ID_TIPIFICACAO_GADO"},
        {"TALVEX_PEC.DIA", {{"ID_DIA", kId}, {"NUMERO_DIA", "NUMBER(15,0)"}, {"DATA_EMISSAO", kDate}}, "ID_DIA"},
        {"TALVEX_PEC.REGISTRO_ABATE",
            {{"ID_REGISTRO_ABATE", kBigId}, {"ID_LOTE_ABATE", kId}, {"CODIGO_EMPRESA", kCompany},
                {"ID_LINHA_PRODUCAO", kId}, {"DATA_ABATE", kDate}, {"SEQUENCIA_ABATE", "NUMBER(6,0)"},
                {"ID_TIPIFICACAO", kId}, {"PROCEDENCIA_PH", kId}, {"ID_DIA", kId}, {"NUMERO_BRINCO", "NUMBER(15,0)"},
                {"PESO", "NUMBER(7,2)"}},
            "ID_REGISTRO_ABATE"},
        {"TALVEX_PEC.HISTORICO_ABERTURA_CAMARA",
            {{"ID_HISTORICO_ABERTURA_CAMARA", kId}, {"ID_LINHA_PRODUCAO", kId}, {"ID_CAMARA", kId},
                {"DATA_ABATE", kDate}, {"DATA_ABERTURA_CAMARA", kDate}},
            "ID_HISTORICO_ABERTURA_CAMARA"},
        {"TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM",
            {{"ID_HISTORICO_ABERTURA_CAMARA_ITEM", kBigId}, {"ID_HISTORICO_ABERTURA_CAMARA", kId},
                {"ID_REGISTRO_ABATE", kBigId}, {"BANDA", kFlag}, {"VALOR_PH", "NUMBER(5,2)"}},
            "ID_HISTORICO_ABERTURA_CAMARA_ITEM"},
        {"TALVEX_PEC.HISTORICO_ANOMALIA",
            {{"ID_HISTORICO_ANOMALIA", kBigId}, {"ID_REGISTRO_ABATE", kBigId},
                {"MOTIVO_DESCLASSIFICACAO", "VARCHAR2(10)"}, {"DATA_ANOMALIA", kDate}},
            "ID_HISTORICO_ANOMALIA"},
        {"TALVEX.USUARIO_EMPRESA", {{"USUARIO", "VARCHAR2(30)"}, {"CODIGO_EMPRESA", kCompany}},
            "USUARIO, CODIGO_EMPRESA"},
        {"TALVEX.CLAUSULA_IN",
            {{"CHAVE", "NUMBER(9,0)"}, {"NUMERO", "NUMBER"}, {"DATA", kDate}, {"CARACTER", "VARCHAR2(4000)"}}, nullptr,
            true},
    };
}

std::vector<CatalogRoutine> plantRoutines()
{
    // The second name is the first with each dot turned into two underscores, since mapNames()
    // puts it in the statement as a single word. The last field lets blockToSelect() accept the
    // routine in a BEGIN block, and keeps mapNames() from wrapping its call in a scalar subquery
    // on the server.
    return {
        {"TALVEX.SET_NLS_PARAMETERS", "TALVEX__SET_NLS_PARAMETERS", 0, true},
        {"TALVEX.PKG_TALVEX.SET_EMPRESA", "TALVEX__PKG_TALVEX__SET_EMPRESA", 1, true},
        {"TALVEX.PKG_TALVEX.GET_EMPRESA", "TALVEX__PKG_TALVEX__GET_EMPRESA", 0, false},
        {"TALVEX.PERMISSAO_EMPRESA", "TALVEX__PERMISSAO_EMPRESA", 1, false},
        {"TALVEX_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO",
            "TALVEX_PEC__PKG_ORDEM_COMPRA_GADO__TOTAL_ABATIDO_RASTREADO", 2, false},
        {"TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE_CIDADE",
            "TALVEX_PEC__PKG_LOTE_ABATE__PROPRIEDADE_RURAL_LOTE_CIDADE", 1, false},
        {"TALVEX_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE", "TALVEX_PEC__PKG_LOTE_ABATE__NOME_PECUARISTA_LOTE", 1,
            false},
        {"TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE", "TALVEX_PEC__PKG_LOTE_ABATE__PROPRIEDADE_RURAL_LOTE", 1,
            false},
    };
}

std::vector<CatalogIndex> plantIndexes()
{
    // Column order matters: "DATA, SEQUENCIA" serves a search by DATA alone or by both, but hardly
    // one by SEQUENCIA alone. Tables and columns are plain text here, so a rename in plantTables()
    // must be repeated in this list.
    return {
        {"IX_LINHA_EMPRESA", "TALVEX_PCP.LINHA_PRODUCAO", "CODIGO_EMPRESA"},
        {"IX_ORDEM_EMPRESA", "TALVEX_PEC.ORDEM_COMPRA_GADO", "CODIGO_EMPRESA"},
        {"IX_LOTE_DATA", "TALVEX_PEC.LOTE_ABATE", "DATA, SEQUENCIA"},
        {"IX_LOTE_ORDEM", "TALVEX_PEC.LOTE_ABATE", "ID_ORDEM_COMPRA_GADO"},
        {"IX_REGISTRO_LOTE", "TALVEX_PEC.REGISTRO_ABATE", "ID_LOTE_ABATE"},
        {"IX_REGISTRO_LINHA_DATA", "TALVEX_PEC.REGISTRO_ABATE", "ID_LINHA_PRODUCAO, DATA_ABATE"},
        {"IX_HISTORICO_LINHA_DATA", "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA", "ID_LINHA_PRODUCAO, DATA_ABATE"},
        {"IX_HISTORICO_CAMARA_DATA", "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA", "ID_CAMARA, DATA_ABATE"},
        {"IX_ITEM_HISTORICO", "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM", "ID_HISTORICO_ABERTURA_CAMARA"},
        {"IX_ITEM_REGISTRO", "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM", "ID_REGISTRO_ABATE"},
        {"IX_ANOMALIA_REGISTRO", "TALVEX_PEC.HISTORICO_ANOMALIA", "ID_REGISTRO_ABATE, MOTIVO_DESCLASSIFICACAO"},
        {"IX_ENDERECO_ALMOXARIFADO", "TALVEX_MAT.ENDERECO_ALMOXARIFADO", "CODIGO_ALMOXARIFADO, ID_CAMARA"},
        {"IX_DESTINO_SIGLA", "TALVEX_PEC.DESTINO_ABATE", "SIGLA"},
    };
}

} // namespace

Catalog::Catalog() : tables_(plantTables()), routines_(plantRoutines()), indexes_(plantIndexes())
{
    for (const CatalogTable &t : tables_) {
        // "TALVEX_PEC.LOTE_ABATE" gives "TALVEX_PEC". Only tables are read, so a schema holding
        // nothing but routines would stay unknown to isSchema().
        const QString schema = QString::fromLatin1(t.name).section(QLatin1Char('.'), 0, 0);
        if (!schemas_.contains(schema))
            schemas_.append(schema);
    }
}

const Catalog &Catalog::plant()
{
    // Built on the first call, once even if several threads arrive together, and kept until the
    // program ends; pointers got from it stay good that long.
    static const Catalog catalog;
    return catalog;
}

// Needs the full "SCHEMA.TABLE"; a bare "LOTE_ABATE" finds nothing. The pointer belongs to the
// catalog and must not be deleted.
const CatalogTable *Catalog::table(const QString &name) const
{
    for (const CatalogTable &t : tables_)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// All parts must be given, package included. On null, mapNames() goes on to try the name as a
// table, while blockToSelect() refuses the block.
const CatalogRoutine *Catalog::routine(const QString &qualifiedName) const
{
    for (const CatalogRoutine &r : routines_)
        if (qualifiedName.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

bool Catalog::isSchema(const QString &name) const
{
    return schemas_.contains(name, Qt::CaseInsensitive);
}

bool Catalog::isPlantTable(const QString &storedName) const
{
    // section() returns the whole text when there is no dot, so a bare "TALVEX" would pass the
    // schema test; the second condition rejects it. The table itself is not looked up: any name
    // under a known schema counts, and rewrite() passes it to checkTable.
    return isSchema(storedName.section(QLatin1Char('.'), 0, 0)) && storedName.contains(QLatin1Char('.'));
}

// Gives the production spelling, such as "NUMBER(7,2)" for PESO; serverType() translates it for
// the server.
QString Catalog::columnType(const QString &tableName, const QString &column) const
{
    if (const CatalogTable *t = table(tableName))
        for (const CatalogColumn &c : t->columns)
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(c.type);
    return {};
}

bool Catalog::hasColumn(const QString &tableName, const QString &column) const
{
    // Works because every column listed has a type; one entered with an empty type would count as
    // absent.
    return !columnType(tableName, column).isEmpty();
}

// TALVEX_PEC.DIA becomes CREATE TABLE "TALVEX_PEC.DIA" (ID_DIA NUMBER(9,0), NUMERO_DIA
// NUMBER(15,0), DATA_EMISSAO DATE, PRIMARY KEY (ID_DIA)). The quotes make the dot part of the name
// rather than a schema separator.
QString Catalog::createStatement(const CatalogTable &table)
{
    QStringList parts;
    for (const CatalogColumn &c : table.columns)
        parts << QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(c.type));
    // Without a key the clause is left out altogether, so CLAUSULA_IN can hold many rows with the
    // same CHAVE.
    if (table.primaryKey)
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(QLatin1String(table.primaryKey));
    return QStringLiteral("CREATE %1TABLE \"%2\" (%3)")
        .arg(table.temporary ? QStringLiteral("TEMP ") : QString(), QLatin1String(table.name),
            parts.join(QStringLiteral(", ")));
}

QString Catalog::serverName(const CatalogRoutine &routine)
{
    // Left unquoted, so PostgreSQL folds it to lower case. The longest registered name has 58
    // characters, within the 63 bytes PostgreSQL keeps of an identifier.
    return QStringLiteral("R11.") + QLatin1String(routine.sqlName);
}

QString Catalog::serverType(const QString &declaredType)
{
    const QString type = declaredType.trimmed().toUpper();
    // Only the six letters are replaced and the rest is kept: "NUMBER(7,2)" becomes
    // "NUMERIC(7,2)", and a bare NUMBER becomes NUMERIC with no set precision.
    if (type.startsWith(QLatin1String("NUMBER")))
        return QStringLiteral("NUMERIC") + type.mid(6);
    if (type.startsWith(QLatin1String("VARCHAR2")))
        return QStringLiteral("VARCHAR") + type.mid(8);
    // A production DATE also holds a time of day to the second, which PostgreSQL's DATE would
    // drop; zero fractional digits keep the same precision.
    if (type == QLatin1String("DATE"))
        return QStringLiteral("TIMESTAMP(0)");
    if (type == QLatin1String("BLOB"))
        return QStringLiteral("BYTEA");
    // Other types pass through trimmed and in upper case; an empty text, columnType()'s answer for
    // an unknown column, stays empty.
    return type;
}

} // namespace r11::sql

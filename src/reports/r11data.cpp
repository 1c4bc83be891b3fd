/*
 * Wires three statements to their datasets and runs the queries of the report on one connection.
 * The line list supplies the production line and its company, openReport fetches the rows for that
 * line and day, and writeLegendCodes then stores the codes found in those rows for reopenLegend to
 * query. The lookup functions run nothing: they only build SQL text, with numbers and texts turned
 * into literals by the two helpers at the end.
 */
#include "r11data.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "keyfilter.h"
#include "r11statements.h"
#include "session/routines.h"

#include <QLocale>
#include <QSet>

namespace r11::reports {

namespace {

void setLines(data::Statement &statement, const QStringList &lines)
{
    statement.clear();
    for (const QString &line : lines)
        statement.add(line);
}

} // namespace

// The statements take the constructor's parameter, not connection_: that member is declared after
// them and is not yet bound when they are built.
R11Data::R11Data(data::Connection &connection)
    : lineQuery(connection), reportQuery(connection), legendQuery(connection), connection_(connection)
{
    setLines(lineQuery, statements::lineList());
    setLines(reportQuery, statements::reportRows());
    setLines(legendQuery, statements::legend());
    lineRows.setObjectName(QStringLiteral("lineRows"));
    reportRows.setObjectName(QStringLiteral("reportRows"));
    legend.setObjectName(QStringLiteral("legend"));
    lineRows.setQuery(&lineQuery);
    reportRows.setQuery(&reportQuery);
    legend.setQuery(&legendQuery);
}

void R11Data::openLineList()
{
    lineRows.open();
}

bool R11Data::locateLine(double lineId)
{
    const int column = lineRows.indexOf(QStringLiteral("ID_LINHA_PRODUCAO"));
    if (column < 0)
        return false;
    for (int row = 0; row < lineRows.recordCount(); ++row) {
        const QVariant id = lineRows.valueAt(row, column);
        // Nulls are skipped explicitly because a null converts to 0 and would match a lineId of 0.
        // The comparison is exact, and the first matching row wins.
        if (!id.isNull() && id.toDouble() == lineId) {
            lineRows.setRecNo(row);
            return true;
        }
    }
    return false;
}

double R11Data::currentLineCompany() const
{
    // Without a current row there is nothing to read, so the result is 0 before the list is opened
    // and past its last row.
    if (!lineRows.isOpen() || lineRows.eof())
        return 0;
    return lineRows.value(QStringLiteral("CODIGO_EMPRESA")).toDouble();
}

bool R11Data::readEmissionDateSwitch(double company) const
{
    // Statement and result live on this frame, so both go on every path out.
    data::Statement query(connection_);
    setLines(query, statements::emissionSwitch());
    query.bind(QStringLiteral("codigo_empresa"), company);
    data::Dataset result;
    query.fill(result);
    if (result.recordCount() == 0)
        return false;
    const QVariant value = result.value(QStringLiteral("DATA_EMISSAO_RELATORIO"));
    return !value.isNull() && value.toDouble() == 1.0;
}

void R11Data::openReport(double lineId, const QDate &slaughterDate, int lotFilterOn, int chamberFilterOn)
{
    // Opening a dataset that is already open does nothing, so without this close the rows of the
    // previous parameters would stay.
    reportRows.close();
    bindReport(lineId, slaughterDate, lotFilterOn, chamberFilterOn);
    reportRows.open();
}

void R11Data::bindReport(double lineId, const QDate &slaughterDate, int lotFilterOn, int chamberFilterOn)
{
    reportQuery.bind(QStringLiteral("ID_LINHA_PRODUCAO"), lineId);
    reportQuery.bind(QStringLiteral("DATA_ABATE"), slaughterDate.isValid() ? QVariant(slaughterDate) : QVariant());
    reportQuery.bind(QStringLiteral("FILTRARLOTE"), lotFilterOn);
    reportQuery.bind(QStringLiteral("FILTRARCAMARA"), chamberFilterOn);
}

void R11Data::writeLegendCodes()
{
    // The legend lists each code once however often it is written: each
    // distinct code goes in once, in the order of its first row.
    session::clearInClause(connection_, kLegendCodeKey);
    // The codes are gathered first and inserted in one call after the walk. Rows with A, B, A,
    // null and an empty text give A, B and one empty text, since a null and an empty QString
    // compare equal.
    QList<session::TaggedValue> codes;
    QSet<QString> written;
    const int column = reportRows.indexOf(QStringLiteral("SIGLA"));
    if (column < 0)
        throw Error(QStringLiteral("Campo 'SIGLA' não encontrado."));
    // The walk uses the dataset's own cursor, so a caller in the middle of reading reportRows
    // loses its place.
    reportRows.first();
    while (!reportRows.eof()) {
        const QVariant code = reportRows.value(column);
        const QString text = code.isNull() ? QString() : code.toString();
        if (!written.contains(text)) {
            written.insert(text);
            codes.append(session::TaggedValue::unicodeString(text));
        }
        reportRows.next();
    }
    session::insertInClause(connection_, kLegendCodeKey, codes);
}

void R11Data::reopenLegend()
{
    // Closed first for the same reason as in openReport: only a fresh open runs the query on the
    // codes written last.
    legend.close();
    legend.open();
}

QString sqlDecimal(double value)
{
    // The C locale omits grouping; the shortest form never uses an exponent with 'f'.
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString sqlStringLiteral(const QString &text)
{
    QString quoted = text;
    // Doubling comes before the outer quotes are added, otherwise those would be doubled too:
    // O'Neil becomes 'O''Neil'.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString R11Data::lotLookupSql(double company, const QString &dateText)
{
    // Company 12 and the text 01/02/2024 go in as 12 and '01/02/2024'.
    return statements::lotLookup(sqlDecimal(company), sqlStringLiteral(dateText));
}

QString R11Data::chamberLookupSql(double company, const QDate &date)
{
    const QString text = date.isValid() ? formatSettings().formatDate(date) : QString();
    return statements::chamberLookup(sqlDecimal(company), sqlStringLiteral(text));
}

} // namespace r11::reports

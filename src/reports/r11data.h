#pragma once
// The data of the declassified-carcass pH report, owned by the report window:
// three query/in-memory dataset chains (the production lines for the picker,
// the report rows, the legend of destination codes), the per-company
// emission-date switch, and the two lookup statements handed to the search
// dialog. Every statement runs on the one connection given at construction.
#include "data/dataset.h"
#include "data/statement.h"

#include <QDate>
#include <QString>

namespace r11::reports {

class R11Data {
public:
    explicit R11Data(data::Connection &connection);
    R11Data(const R11Data &) = delete;
    R11Data &operator=(const R11Data &) = delete;

    data::Connection &connection() const { return connection_; }

    // The chains: each dataset's query is the statement beside it. The datasets
    // carry the same names as objects (lineRows, reportRows, legend).
    data::Statement lineQuery;
    data::Dataset lineRows;
    data::Statement reportQuery;
    data::Dataset reportRows;
    data::Statement legendQuery;
    data::Dataset legend;

    // Opens lineRows (a no-op when it is open already).
    void openLineList();
    // Makes the row of that line current in lineRows. Returns false,
    // leaving the cursor where it was, when the list has no such line.
    bool locateLine(double lineId);
    // CODIGO_EMPRESA of the current row of lineRows; 0 when there is none.
    double currentLineCompany() const;

    // The emission-date switch of a company: true exactly when its parameters
    // row has DATA_EMISSAO_RELATORIO = 1; false with no row or a null value.
    bool readEmissionDateSwitch(double company) const;

    // Sets the four parameters of reportQuery. An invalid date binds NULL.
    void bindReport(double lineId, const QDate &slaughterDate, int lotFilterOn, int chamberFilterOn);
    // Closes reportRows, binds reportQuery and opens it again (every row is
    // fetched here).
    void openReport(double lineId, const QDate &slaughterDate, int lotFilterOn, int chamberFilterOn);

    // Writes the SIGLA of every row of reportRows, in row order, under
    // CLAUSULA_IN key 5 (a null SIGLA as the empty text); the cursor ends past
    // the last row.
    void writeLegendCodes();
    // Closes and reopens legend (runs legendQuery on the current key 5).
    void reopenLegend();

    // The lot lookup for the search dialog: the company's lots of that day not
    // yet listed under key 4. dateText is the date box's text as shown; it goes
    // into the statement only as a quoted SQL literal.
    static QString lotLookupSql(double company, const QString &dateText);
    // The chamber lookup: the company's active chambers with an opening on that
    // day, not yet listed under key 3. An invalid date gives the empty literal.
    static QString chamberLookupSql(double company, const QDate &date);

private:
    data::Connection &connection_;
};

// A number as plain decimal text for SQL: '.' as the decimal point, no
// grouping, no exponent, no trailing zeros ("12", "3.5").
QString sqlDecimal(double value);
// A text as an SQL string literal: in single quotes, each quote inside doubled.
QString sqlStringLiteral(const QString &text);

} // namespace r11::reports

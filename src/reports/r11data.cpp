#include "r11data.h"

#include "base/formatsettings.h"
#include "keyfilter.h"
#include "r11statements.h"
#include "session/routines.h"

#include <QLocale>

namespace r11::reports {

namespace {

void setLines(data::Statement &statement, const QStringList &lines)
{
    statement.clear();
    for (const QString &line : lines)
        statement.add(line);
}

} // namespace

R11Data::R11Data(data::Connection &connection)
    : Q_LinhaProducao(connection), Q_Relatorio(connection), Q_Legenda(connection), connection_(connection)
{
    setLines(Q_LinhaProducao, statements::linhaProducao());
    setLines(Q_Relatorio, statements::relatorio());
    setLines(Q_Legenda, statements::legenda());
    cds_LinhaProducao.setObjectName(QStringLiteral("cds_LinhaProducao"));
    cds_Relatorio.setObjectName(QStringLiteral("cds_Relatorio"));
    cdsLegenda.setObjectName(QStringLiteral("cdsLegenda"));
    cds_LinhaProducao.setQuery(&Q_LinhaProducao);
    cds_Relatorio.setQuery(&Q_Relatorio);
    cdsLegenda.setQuery(&Q_Legenda);
}

void R11Data::openLineList() { cds_LinhaProducao.open(); }

bool R11Data::locateLine(double idLinhaProducao)
{
    const int column = cds_LinhaProducao.indexOf(QStringLiteral("ID_LINHA_PRODUCAO"));
    if (column < 0)
        return false;
    for (int row = 0; row < cds_LinhaProducao.recordCount(); ++row) {
        const QVariant id = cds_LinhaProducao.valueAt(row, column);
        if (!id.isNull() && id.toDouble() == idLinhaProducao) {
            cds_LinhaProducao.setRecNo(row);
            return true;
        }
    }
    return false;
}

double R11Data::currentLineCompany() const
{
    if (!cds_LinhaProducao.isOpen() || cds_LinhaProducao.eof())
        return 0;
    return cds_LinhaProducao.value(QStringLiteral("CODIGO_EMPRESA")).toDouble();
}

bool R11Data::readEmissionDateSwitch(double codigoEmpresa) const
{
    // Statement and result live on this frame, so both go on every path out.
    data::Statement query(connection_);
    setLines(query, statements::emissaoRelatorio());
    query.bind(QStringLiteral("codigo_empresa"), codigoEmpresa);
    data::Dataset result;
    query.fill(result);
    if (result.recordCount() == 0)
        return false;
    const QVariant value = result.value(QStringLiteral("DATA_EMISSAO_RELATORIO"));
    return !value.isNull() && value.toDouble() == 1.0;
}

void R11Data::openReport(double idLinhaProducao, const QDate &dataAbate, int filtrarLote, int filtrarCamara)
{
    cds_Relatorio.close();
    Q_Relatorio.bind(QStringLiteral("ID_LINHA_PRODUCAO"), idLinhaProducao);
    Q_Relatorio.bind(QStringLiteral("DATA_ABATE"), dataAbate.isValid() ? QVariant(dataAbate) : QVariant());
    Q_Relatorio.bind(QStringLiteral("FILTRARLOTE"), filtrarLote);
    Q_Relatorio.bind(QStringLiteral("FILTRARCAMARA"), filtrarCamara);
    cds_Relatorio.open();
}

void R11Data::GravaSiglasLegenda()
{
    session::LimpaClausulaIn(connection_, kChaveSigla);
    cds_Relatorio.first();
    while (!cds_Relatorio.eof()) {
        const QVariant sigla = cds_Relatorio.value(QStringLiteral("SIGLA"));
        session::InsereClausulaIn(connection_, kChaveSigla,
                                  session::TaggedValue::unicodeString(sigla.isNull() ? QString() : sigla.toString()));
        cds_Relatorio.next();
    }
}

void R11Data::reopenLegend()
{
    cdsLegenda.close();
    cdsLegenda.open();
}

QString sqlDecimal(double value)
{
    // The C locale omits grouping; the shortest form never uses an exponent with 'f'.
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString sqlStringLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString R11Data::lotLookupSql(double codigoEmpresa, const QString &dateText)
{
    return statements::loteLookup(sqlDecimal(codigoEmpresa), sqlStringLiteral(dateText));
}

QString R11Data::chamberLookupSql(double codigoEmpresa, const QDate &date)
{
    const QString text = date.isValid() ? formatSettings().formatDate(date) : QString();
    return statements::camaraLookup(sqlDecimal(codigoEmpresa), sqlStringLiteral(text));
}

} // namespace r11::reports

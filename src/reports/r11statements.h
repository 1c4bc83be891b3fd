#pragma once
// The texts of the report's statements. Each dataset statement comes as its
// lines; each lookup statement is joined from its fixed pieces around the two
// values the caller has already made safe for SQL (see r11data.h).
#include <QString>
#include <QStringList>

namespace r11::reports::statements {

QStringList linhaProducao();     // Q_LinhaProducao, no parameters
QStringList relatorio();         // Q_Relatorio: ID_LINHA_PRODUCAO, DATA_ABATE, FILTRARLOTE, FILTRARCAMARA
QStringList emissaoRelatorio();  // the emission-date switch: codigo_empresa
QStringList legenda();           // Q_Legenda, no parameters

// empresa: decimal text of a number; dataLiteral: a complete SQL string literal.
QString loteLookup(const QString &empresa, const QString &dataLiteral);
QString camaraLookup(const QString &empresa, const QString &dataLiteral);

} // namespace r11::reports::statements

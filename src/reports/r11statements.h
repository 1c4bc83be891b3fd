#pragma once
// The texts of the report's statements. Each dataset statement comes as its
// lines; each lookup statement is joined from its fixed pieces around the two
// values the caller has already made safe for SQL (see r11data.h).
#include <QString>
#include <QStringList>

namespace r11::reports::statements {

QStringList lineList(); // lineQuery, no parameters
QStringList reportRows(); // reportQuery: ID_LINHA_PRODUCAO, DATA_ABATE, FILTRARLOTE, FILTRARCAMARA
QStringList emissionSwitch(); // the emission-date switch: codigo_empresa
QStringList legend(); // legendQuery, no parameters

// company: decimal text of a number; dateLiteral: a complete SQL string literal.
QString lotLookup(const QString &company, const QString &dateLiteral);
QString chamberLookup(const QString &company, const QString &dateLiteral);

} // namespace r11::reports::statements

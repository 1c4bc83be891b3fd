#include "plantinsert.h"

#include "base/errors.h"
#include "sql/catalog.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace r11::plantdb {

namespace {

QString insertText(const QString &table)
{
    const sql::CatalogTable *t = sql::Catalog::plant().table(table);
    if (!t)
        throw DatabaseError(QStringLiteral("Tabela desconhecida: %1").arg(table));
    QStringList names, marks;
    for (const sql::CatalogColumn &c : t->columns) {
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
        .arg(QLatin1String(t->name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QList<int> scalesOf(const QString &table)
{
    QList<int> scales;
    for (const sql::CatalogColumn &c : sql::Catalog::plant().table(table)->columns)
        scales << declaredScale(QLatin1String(c.type));
    return scales;
}

} // namespace

double roundToScale(double value, int scale)
{
    if (scale < 0 || !std::isfinite(value))
        return value;
    const QString text = QLocale::c().toString(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0 || text.size() - point - 1 <= scale)
        return value;
    QString kept = text.left(point) + text.mid(point + 1, scale); // the digits that stay, without the point
    if (text.at(point + 1 + scale) >= QLatin1Char('5')) {
        qsizetype i = kept.size() - 1;
        for (; i >= 0 && kept.at(i) == QLatin1Char('9'); --i)
            kept[i] = QLatin1Char('0');
        if (i < 0)
            kept.prepend(QLatin1Char('1'));
        else
            kept[i] = QChar(kept.at(i).unicode() + 1);
    }
    if (scale > 0)
        kept.insert(kept.size() - scale, QLatin1Char('.'));
    const double rounded = kept.toDouble();
    return value < 0 && rounded != 0 ? -rounded : rounded;
}

int declaredScale(const QString &type)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*NUMBER\s*\(\s*\d+\s*(?:,\s*(-?\d+)\s*)?\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = number.match(type);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).isEmpty() ? 0 : std::max(0, m.captured(1).toInt());
}

PlantInsert::PlantInsert(sqlite3 *db, const QString &table)
    : statement_(db, insertText(table)), scales_(scalesOf(table))
{
}

PlantInsert &PlantInsert::bind(int column, double value)
{
    const int scale = column >= 1 && column <= scales_.size() ? scales_.at(column - 1) : -1;
    const double held = roundToScale(value, scale);
    if (scale == 0 && std::fabs(held) < 9.0e18)
        statement_.bind(column, qint64(held));
    else
        statement_.bind(column, held);
    return *this;
}

PlantInsert &PlantInsert::bind(int column, qint64 value)
{
    statement_.bind(column, value);
    return *this;
}

PlantInsert &PlantInsert::bind(int column, const QString &value)
{
    statement_.bind(column, value);
    return *this;
}

PlantInsert &PlantInsert::bind(int column, const QByteArray &value)
{
    statement_.bind(column, value);
    return *this;
}

PlantInsert &PlantInsert::bindNull(int column)
{
    statement_.bindNull(column);
    return *this;
}

} // namespace r11::plantdb

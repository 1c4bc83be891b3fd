/*
 * Writes plant rows whose numbers are held as the catalog's declared types hold them. The
 * constructor derives a scale and an upper bound per column; a bound double is then rounded,
 * compared with its bound and handed to the SqliteStatement, while a qint64 is only compared, and
 * texts, blobs and nulls pass straight on. A value too large throws at its bind, before the row is
 * run.
 */
#include "plantinsert.h"

#include "base/errors.h"
#include "sql/catalog.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace r11::plantdb {

namespace {

QString insertText(const QString &table)
{
    const sql::CatalogTable *t = sql::Catalog::plant().table(table);
    if (!t)
        throw DatabaseError(QStringLiteral("Tabela desconhecida: %1").arg(table));
    // Names and marks follow the catalog's order, so bind index n is the table's nth column.
    QStringList names, marks;
    for (const sql::CatalogColumn &c : t->columns) {
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
        .arg(QLatin1String(t->name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

const QRegularExpression &numberType()
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*NUMBER\s*\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return number;
}

// The table must be in the catalog: the result of table() is used unchecked. PlantInsert keeps to
// this because statement_ is declared before scales_, so insertText throws first for an unknown
// name.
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
    // Rounding works on decimal digits, not on the binary value: 6.1499999999999995 at scale 2
    // keeps "614", sees the 9 that follows, becomes "615" and then 6.15.
    const QString text = QLocale::c().toString(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0 || text.size() - point - 1 <= scale)
        return value;
    QString kept = text.left(point) + text.mid(point + 1, scale); // the digits that stay, without the point
    if (text.at(point + 1 + scale) >= QLatin1Char('5')) {
        // Carries through trailing nines; when all are nines a digit is added in front: 9.996 at
        // scale 2 goes from "999" over "000" to "1000", read as 10.00.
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
    // The sign was dropped for the text; a result of zero stays without one.
    return value < 0 && rounded != 0 ? -rounded : rounded;
}

int declaredScale(const QString &type)
{
    const QRegularExpressionMatch m = numberType().match(type);
    if (!m.hasMatch())
        return -1;
    return m.captured(2).isEmpty() ? 0 : std::max(0, m.captured(2).toInt());
}

int declaredWholeDigits(const QString &type)
{
    const QRegularExpressionMatch m = numberType().match(type);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toInt() - (m.captured(2).isEmpty() ? 0 : m.captured(2).toInt());
}

void checkFits(const QString &table, const QString &column, double value)
{
    const QString type = sql::Catalog::plant().columnType(table, column);
    const int digits = declaredWholeDigits(type);
    if (digits < 0 || std::isnan(value) || std::fabs(value) < std::pow(10.0, digits))
        return;
    throw DatabaseError(QStringLiteral("O valor %1 não cabe na coluna %2.%3, %4: ela guarda números de até %5 "
                                       "algarismos inteiros.")
                            .arg(QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest), table, column, type,
                                QString::number(std::max(digits, 0))));
}

PlantInsert::PlantInsert(sqlite3 *db, const QString &table)
    : table_(table), statement_(db, insertText(table)), scales_(scalesOf(table))
{
    for (const sql::CatalogColumn &c : sql::Catalog::plant().table(table)->columns) {
        const int digits = declaredWholeDigits(QLatin1String(c.type));
        // NUMBER(5,2) has 5 - 2 = 3 whole digits, so its bound is 1000.
        bounds_ << (digits < 0 ? std::numeric_limits<double>::infinity() : std::pow(10.0, digits));
    }
}

void PlantInsert::check(int column, double value) const
{
    // Per value only a comparison; the message is made when it fails.
    if (column >= 1 && column <= bounds_.size() && std::fabs(value) >= bounds_.at(column - 1))
        checkFits(table_, QLatin1String(sql::Catalog::plant().table(table_)->columns.at(column - 1).name), value);
}

PlantInsert &PlantInsert::bind(int column, double value)
{
    const int scale = column >= 1 && column <= scales_.size() ? scales_.at(column - 1) : -1;
    const double held = roundToScale(value, scale);
    // Must follow the rounding, which can add a whole digit: 999.996 in a NUMBER(5,2) is below
    // 1000 but rounds to 1000.00 and is refused.
    check(column, held);
    // Whole numbers are stored as SQLite integers. The limit stays below 2^63 (about 9.22e18),
    // past which the cast is undefined; larger values, and NaN, which fails the comparison, are
    // bound as doubles.
    if (scale == 0 && std::fabs(held) < 9.0e18)
        statement_.bind(column, qint64(held));
    else
        statement_.bind(column, held);
    return *this;
}

PlantInsert &PlantInsert::bind(int column, qint64 value)
{
    // The double serves only the comparison; the statement gets the exact integer.
    check(column, double(value));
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

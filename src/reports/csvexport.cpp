#include "csvexport.h"

#include "data/dataset.h"

#include <QDateTime>
#include <QLocale>

namespace r11::reports {

QString csvValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::LongLong: return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong: return QString::number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: return QLocale::c().toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: return value.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    default: return value.toString();
    }
}

QString csvField(const QString &text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    bool quote = false;
    for (const QChar c : text) {
        if (special.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray toCsv(const data::Dataset &dataset)
{
    // Built as UTF-8 row by row: the whole text held once more as UTF-16
    // would double what a large report needs at its peak.
    const QByteArray lineEnd("\r\n");
    QByteArray out;
    QStringList fields;
    for (const QString &name : dataset.columnNames())
        fields.append(csvField(name));
    out += fields.join(QLatin1Char(',')).toUtf8() + lineEnd;
    for (int row = 0; row < dataset.recordCount(); ++row) {
        fields.clear();
        for (int column = 0; column < dataset.columnCount(); ++column)
            fields.append(csvField(csvValue(dataset.valueAt(row, column))));
        out += fields.join(QLatin1Char(',')).toUtf8();
        out += lineEnd;
    }
    return out;
}

} // namespace r11::reports

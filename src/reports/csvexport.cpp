#include "csvexport.h"

#include "base/errors.h"
#include "data/dataset.h"

#include <QDateTime>
#include <QIODevice>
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

void writeCsv(const data::Dataset &dataset, QIODevice &device)
{
    // Built as UTF-8 a row at a time and handed over in blocks: a large
    // report's CSV is never whole in memory, only its rows are.
    constexpr qsizetype kBlock = 64 * 1024;
    const QByteArray lineEnd("\r\n");
    QByteArray block;
    block.reserve(kBlock + 4096);
    const auto send = [&] {
        if (device.write(block) != block.size())
            throw Error(QStringLiteral("Não foi possível escrever o CSV: %1").arg(device.errorString()));
        block.clear();
    };
    QStringList fields;
    for (const QString &name : dataset.columnNames())
        fields.append(csvField(name));
    block += fields.join(QLatin1Char(',')).toUtf8() + lineEnd;
    for (int row = 0; row < dataset.recordCount(); ++row) {
        for (int column = 0; column < dataset.columnCount(); ++column) {
            if (column > 0)
                block += ',';
            block += csvField(csvValue(dataset.valueAt(row, column))).toUtf8();
        }
        block += lineEnd;
        if (block.size() >= kBlock)
            send();
    }
    if (!block.isEmpty())
        send();
}

} // namespace r11::reports

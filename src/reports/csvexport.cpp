/*
 * Turns values into CSV text and streams it to a device in blocks. A value gets its text from
 * csvValue and its quoting from csvField, collects in one buffer, and leaves when the buffer is
 * large enough or the input ends. The calls must come as begin, the rows, then end; whether a
 * block was handed out already decides if begin may run again.
 */
#include "csvexport.h"

#include "base/errors.h"
#include "data/dataset.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <algorithm>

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
    // Kept apart from the signed cases, since a value above 9223372036854775807 does not fit
    // toLongLong.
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
    const auto special = [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    };
    if (std::none_of(text.cbegin(), text.cend(), special))
        return text;
    QString quoted = text;
    // The inner quotes are doubled before the outer pair goes on, so a"b,c becomes "a""b,c".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

constexpr qsizetype kBlock = 64 * 1024;
const QByteArray kLineEnd("\r\n");

} // namespace

CsvWriter::CsvWriter(QIODevice &device) : device_(device)
{
    block_.reserve(kBlock + 4096);
}

void CsvWriter::begin(const QVector<data::ColumnInfo> &columns)
{
    if (sentAny_)
        throw Error(QStringLiteral("A conexão com o banco de dados caiu durante a escrita do CSV; tente outra vez."));
    block_.clear(); // a query that starts over before anything went out starts the text over
    QStringList fields;
    for (const data::ColumnInfo &column : columns)
        fields.append(csvField(column.name));
    block_ += fields.join(QLatin1Char(',')).toUtf8() + kLineEnd;
}

void CsvWriter::addRow(const QVector<QVariant> &values)
{
    for (qsizetype column = 0; column < values.size(); ++column) {
        if (column > 0)
            block_ += ',';
        block_ += csvField(csvValue(values[column])).toUtf8();
    }
    block_ += kLineEnd;
    // Checked after a whole row, so a block ends where a row ends and may pass 65536 bytes by part
    // of that row.
    if (block_.size() >= kBlock)
        send();
}

void CsvWriter::end(const QVector<data::ColumnInfo> &)
{
    if (!block_.isEmpty())
        send();
}

void CsvWriter::send()
{
    // Set before the write, so that even a failed or partial one makes a later begin() refuse to
    // start over.
    sentAny_ = true;
    if (device_.write(block_) != block_.size())
        throw Error(QStringLiteral("Não foi possível escrever o CSV: %1").arg(device_.errorString()));
    block_.clear();
}

void writeCsv(const data::Dataset &dataset, QIODevice &device)
{
    CsvWriter writer(device);
    writer.begin(dataset.columns());
    // One vector serves all rows: every column is overwritten before addRow reads it.
    QVector<QVariant> values(dataset.columnCount());
    for (int row = 0; row < dataset.recordCount(); ++row) {
        for (int column = 0; column < dataset.columnCount(); ++column)
            values[column] = dataset.valueAt(row, column);
        writer.addRow(values);
    }
    writer.end(dataset.columns());
}

} // namespace r11::reports

#pragma once
// A dataset as CSV text (RFC 4180): a header line with the column names in
// column order, then one line per row, lines ended by CRLF, UTF-8. A field
// holding a comma, a double quote or a line break is quoted, its quotes
// doubled. Values: null as the empty field; numbers in plain decimal form
// with '.' and no grouping or exponent; dates as dd/mm/yyyy (the time of day
// is dropped, as the report prints them); texts as they are.
#include "data/rowreader.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class QIODevice;

namespace r11::data {
class Dataset;
}

namespace r11::reports {

QString csvValue(const QVariant &value);
QString csvField(const QString &text);

// Writes rows as CSV into a device as they come, handed over in blocks: a
// large report's CSV is never whole in memory, and rows read from a query
// (Statement::read) pass through without being kept. Throws r11::Error when
// the device takes less than it is given, and when a query starts over on a
// renewed session after part of its rows went out already.
class CsvWriter : public data::RowReader {
public:
    explicit CsvWriter(QIODevice &device);

    void begin(const QVector<data::ColumnInfo> &columns) override; // the header line
    void row(QVector<QVariant> &&values) override { addRow(values); }
    void end(const QVector<data::ColumnInfo> &columns) override; // sends the rest
    void addRow(const QVector<QVariant> &values);

private:
    void send();

    QIODevice &device_;
    QByteArray block_;
    bool sentAny_ = false;
};

// Writes a dataset's rows as CSV into `device`.
void writeCsv(const data::Dataset &dataset, QIODevice &device);

} // namespace r11::reports

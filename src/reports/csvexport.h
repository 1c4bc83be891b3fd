#pragma once
// A dataset as CSV text (RFC 4180): a header line with the column names in
// column order, then one line per row, lines ended by CRLF, UTF-8. A field
// holding a comma, a double quote or a line break is quoted, its quotes
// doubled. Values: null as the empty field; numbers in plain decimal form
// with '.' and no grouping or exponent; dates as dd/mm/yyyy (the time of day
// is dropped, as the report prints them); texts as they are.
#include <QString>
#include <QVariant>

class QIODevice;

namespace r11::data {
class Dataset;
}

namespace r11::reports {

QString csvValue(const QVariant &value);
QString csvField(const QString &text);
// Writes the CSV into `device` in blocks as it goes. Throws r11::Error when
// the device takes less than it is given.
void writeCsv(const data::Dataset &dataset, QIODevice &device);

} // namespace r11::reports

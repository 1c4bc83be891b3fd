#pragma once
// What takes a query's result row by row as it is read (Statement::read): a
// dataset keeps every row; a writer can pass each one on and keep none.
#include "fieldtype.h"

#include <QVariant>
#include <QVector>

namespace r11::data {

class RowReader {
public:
    virtual ~RowReader() = default;
    // The result's columns, before its first row. A query run again on a
    // renewed session starts over here.
    virtual void begin(const QVector<ColumnInfo> &columns) = 0;
    virtual void row(QVector<QVariant> &&values) = 0;
    // Every row was read; expression columns now carry the type their values
    // gave them.
    virtual void end(const QVector<ColumnInfo> &columns) = 0;
};

} // namespace r11::data

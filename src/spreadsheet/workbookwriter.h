#pragma once
// Rows as an .xlsx workbook: one sheet with a frozen header row holding the
// column names, an autofilter on it and a row per row, each value in its own
// type (a date as a date shown dd/mm/yyyy, a number as a number with its
// column's decimals, a text as a text); a second sheet with the run's
// filters, caption and value. The same columns and values as the CSV
// (csvexport.h): a time of day is dropped, as there.
//
// The rows pass through as they come (a RowReader, as CsvWriter): the
// workbook is made in libxlsxwriter's constant-memory mode, its rows waiting
// in a scratch file of the folder given, so a report of any size takes the
// same memory. libxlsxwriter opens the file by name and writes it at finish();
// an unfinished writer writes nothing. Every failure throws r11::Error.
#include "data/rowreader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace r11::data {
class Dataset;
}

namespace r11::spreadsheet {

struct WorkbookFilter {
    QString caption;
    QVariant value; // a QDate or QDateTime is written as a date (with the time when it has one)
};

struct WorkbookRequest {
    QByteArray fileName; // what libxlsxwriter opens and writes at finish()
    QByteArray scratchFolder; // libxlsxwriter's own temporaries, unnamed once open
    QString sheetName; // made fit for a sheet by sheetNameFrom()
    // Told the system's errno when libxlsxwriter's own writing failed, before
    // the error is thrown: the caller may report it as its output's failure.
    std::function<void(int systemError)> writeFailed;
    // libxlsxwriter's own English line on a failed close goes nowhere: for a
    // tool, whose process and standard error are its own. A library inside
    // a host never touches the host's standard error.
    bool muteLibraryMessages = false;
};

// A sheet name from any text: the characters a sheet refuses ([]:*?/\) as
// '-', control characters left out, at most 31 characters, never empty.
QString sheetNameFrom(const QString &text);

class WorkbookWriter : public data::RowReader {
public:
    explicit WorkbookWriter(WorkbookRequest request);
    ~WorkbookWriter() override; // an unfinished workbook is dropped, its file left as it is
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    void begin(const QVector<data::ColumnInfo> &columns) override; // the header row
    void row(QVector<QVariant> &&values) override { addRow(values); }
    void end(const QVector<data::ColumnInfo> &) override {}
    void addRow(const QVector<QVariant> &values);

    // Widths, the filters sheet, then the file itself. Call once, after end().
    void finish(const QList<WorkbookFilter> &filters);

    qint64 rowCount() const { return rows_; }
    // Told after every row with the count so far, and once before the file
    // is written (which takes a while for a large report).
    std::function<void(qint64 rows)> rowWritten;
    std::function<void()> writingFile;

private:
    struct Book;
    void writeFilters(const QList<WorkbookFilter> &filters);
    [[noreturn]] void fail(const QString &what, int code) const;
    void check(int code, const QString &what) const;

    WorkbookRequest request_;
    std::unique_ptr<Book> book_;
    qint64 rows_ = 0;
};

// Hands a dataset's rows to a writer: begin, every row, end.
void writeRows(const data::Dataset &dataset, data::RowReader &writer);

} // namespace r11::spreadsheet

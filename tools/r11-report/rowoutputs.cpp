/*
 * Sends the report rows to a CSV writer, a workbook writer or both. For streamRows() the rows are
 * read once and RowFanOut passes them on, while writeRunRows() takes them from the dataset of a
 * run already opened, once per output. WorkbookOutput joins the workbook writer to its progress
 * bar and its temporary file; its finish() must follow the last row, since it hands over the
 * filters and ends the workbook.
 */
#include "rowoutputs.h"

#include "headlessreport.h"
#include "progressbar.h"
#include "reports/csvexport.h"
#include "spreadsheet/reportworkbook.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace r11::tools {

namespace {

// Hands each row to every reader in turn: one read, several outputs.
class RowFanOut : public data::RowReader {
public:
    explicit RowFanOut(std::vector<data::RowReader *> readers) : readers_(std::move(readers)) {}

    void begin(const QVector<data::ColumnInfo> &columns) override
    {
        for (data::RowReader *r : readers_)
            r->begin(columns);
    }
    void row(QVector<QVariant> &&values) override
    {
        // Readers before the last get a copy, as row() takes its values by rvalue and may empty
        // them; the last gets the original. At least one reader is needed, or back() has no
        // element to return.
        for (size_t i = 0; i + 1 < readers_.size(); ++i)
            readers_[i]->row(QVector<QVariant>(values));
        readers_.back()->row(std::move(values));
    }
    void end(const QVector<data::ColumnInfo> &columns) override
    {
        for (data::RowReader *r : readers_)
            r->end(columns);
    }

private:
    std::vector<data::RowReader *> readers_;
};

reports::ReportRequest requestOf(const ReportOptions &options)
{
    return {options.line, options.date, options.lots, options.chambers};
}

// The workbook on its output's temporary, its scratch files beside it, and
// the progress of its rows and of its file on standard error.
class WorkbookOutput {
public:
    WorkbookOutput(const ReportOptions &options, const RowOutputs &outputs, qint64 total)
        : progress_(total), writer_([&] {
              spreadsheet::WorkbookRequest r;
              r.fileName = outputs.files.temporaryName(outputs.xlsx);
              r.scratchFolder = outputs.files.temporaryFolder(outputs.xlsx);
              r.sheetName = spreadsheet::reportSheetName(options.line, options.date);
              // The pointer is captured by value because the callback outlives this lambda and its
              // locals.
              OutputDevice *device = &outputs.files.device(outputs.xlsx);
              r.writeFailed = [device](int error) { device->fail(error); };
              r.muteLibraryMessages = true; // the tool speaks for itself, on its own standard error
              return r;
          }())
    {
        progress_.setPhase(QStringLiteral("planilha"));
        // Both callbacks hold this, so the object must stay where it was built; streamRows()
        // constructs it in place inside its optional.
        writer_.rowWritten = [this](qint64 rows) { progress_.update(rows); };
        writer_.writingFile = [this] { progress_.setPhase(QStringLiteral("gravando")); };
    }

    spreadsheet::WorkbookWriter &writer() { return writer_; }

    void finish(HeadlessReport &report, const ReportOptions &options)
    {
        writer_.finish(
            spreadsheet::reportFilters(report.run(), requestOf(options), options.user, QDateTime::currentDateTime()));
        progress_.complete();
    }

private:
    ProgressBar progress_;
    spreadsheet::WorkbookWriter writer_;
};

} // namespace

void streamRows(HeadlessReport &report, const ReportOptions &options, const RowOutputs &outputs)
{
    // The fan-out keeps raw pointers to the writers held here, so they must live until readRows()
    // is done.
    std::optional<reports::CsvWriter> csv;
    std::optional<WorkbookOutput> workbook;
    std::vector<data::RowReader *> readers;
    if (outputs.csv >= 0)
        readers.push_back(&csv.emplace(outputs.files.device(outputs.csv)));
    if (outputs.xlsx >= 0)
        readers.push_back(&workbook.emplace(options, outputs, ProgressBar::kUnknown).writer());
    RowFanOut all(std::move(readers));
    report.readRows(all);
    if (workbook)
        workbook->finish(report, options);
}

void writeRunRows(HeadlessReport &report, const ReportOptions &options, const RowOutputs &outputs)
{
    const data::Dataset &rows = report.run().data.reportRows;
    if (outputs.csv >= 0)
        reports::writeCsv(rows, outputs.files.device(outputs.csv));
    if (outputs.xlsx >= 0) {
        // The dataset knows its row count, so the bar can show a percentage; streamed rows are
        // just counted.
        WorkbookOutput workbook(options, outputs, rows.recordCount());
        spreadsheet::writeRows(rows, workbook.writer());
        workbook.finish(report, options);
    }
}

} // namespace r11::tools

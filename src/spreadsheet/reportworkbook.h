#pragma once
// The declassified-carcass report as a workbook: its rows sheet named after
// the line and the day, and the run's filters (line, day, lots, chambers,
// user, emission) on the second sheet. r11-report --xlsx and the print
// dialog's "Planilha..." both make it here, so they give the same file.
#include "reports/reportrun.h"
#include "workbookwriter.h"

#include <QDateTime>

namespace r11::spreadsheet {

// "Linha 3 - 04-03-2024": what the day's sheet is called.
QString reportSheetName(double lineId, const QDate &day);

// The filters of a run opened (or read) with `request` by `user`, emitted
// at `emission`. The line is described by the current row of
// run.data.lineRows when that row is the line's.
QList<WorkbookFilter> reportFilters(const reports::ReportRun &run, const reports::ReportRequest &request,
    const QString &user, const QDateTime &emission);

// Writes the rows of an opened run (run.data.reportRows) to `fileName`:
// made whole beside it under a hidden name, then put in its place, so a
// failure leaves the earlier file as it was and nothing beside it. Throws
// r11::Error.
void saveReportWorkbook(
    const reports::ReportRun &run, const reports::ReportRequest &request, const QString &user, const QString &fileName);

} // namespace r11::spreadsheet

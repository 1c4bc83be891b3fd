#pragma once
// Printing a generated report: the print dialog comes first (cancelling prints
// nothing), then the report is generated anew for the printer and every page
// is drawn by the page renderer. Printing to a file offers a PDF named
// Report.pdf in the user's documents folder, which is never opened afterwards.
// Beside the printer and the PDF file the dialog offers a report archive
// (ReportArchive.raf in the documents folder): the generated pages kept as
// they are, to be opened again without the database. A file name ending in
// .raf always means an archive. A report that gives its rows as a
// spreadsheet (PagedReport::writeSpreadsheet) is offered as one too
// (Planilha.xlsx in the documents folder), written without printing.
//
// Whatever paper and orientation the user picks in the dialog's properties,
// each report page is drawn whole on the sheet: at its own size when it fits,
// otherwise scaled down to fit, keeping its proportions, and centred.
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace r11::banding {
class PagedReport;
} // namespace r11::banding

namespace r11::preview {

// Answers the print dialog: may adjust the printer (destination, pages, paper,
// orientation) and returns true to print, false to cancel.
using PrintDialogHandler = std::function<bool(QPrinter &printer, QWidget *parent)>;

// Replaces the real print dialog (tests). An empty function restores it.
void setPrintDialogHandler(PrintDialogHandler handler);

// <documents folder>/Report.pdf, the file the dialog proposes.
QString defaultPrintFileName();

// <documents folder>/ReportArchive.raf, the archive the dialog proposes.
QString defaultArchiveFileName();

// <documents folder>/Planilha.xlsx, the spreadsheet the dialog proposes.
QString defaultSpreadsheetFileName();

// True when printing to this file means writing an archive.
bool isArchiveFileName(const QString &fileName);

// Returns false when the dialog was cancelled. Throws r11::Error when the
// generation fails or the printer cannot be opened. shownPages is the count
// of pages the user has just seen (the preview): the dialog offers them as its
// page range. 0 means not known, as before a first generation.
bool printReport(banding::PagedReport &report, QWidget *parent = nullptr, int shownPages = 0);

} // namespace r11::preview

#include "printflow.h"

#include "banding/pagedreport.h"
#include "base/errors.h"
#include "widgets/waitcursor.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QStandardPaths>

namespace r11::forms {

namespace {

PrintDialogHandler &dialogHandler()
{
    static PrintDialogHandler handler;
    return handler;
}

bool runPrintDialog(QPrinter &printer, QWidget *parent)
{
    // Qt would propose the current folder for printing to a file; the report
    // goes to the documents folder. Naming the file makes the printer a PDF
    // writer, so the system's printer is chosen again (where there is one):
    // the dialog opens on it and keeps the name for printing to a file, and
    // it clears the name itself when a real printer is accepted.
    if (printer.outputFileName().isEmpty()) {
        printer.setOutputFileName(defaultPrintFileName());
        printer.setOutputFormat(QPrinter::NativeFormat);
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

void setPrintDialogHandler(PrintDialogHandler handler)
{
    dialogHandler() = std::move(handler);
}

QString defaultPrintFileName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Report.pdf"));
}

bool printReport(banding::PagedReport &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.printJobName);
    printer.setFullPage(true); // page items are placed from the paper's corner
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDuplex(QPrinter::DuplexNone);

    const PrintDialogHandler handler = dialogHandler();
    const bool accepted = handler ? handler(printer, parent) : runPrintDialog(printer, parent);
    if (!accepted)
        return false;

    ui::WaitCursor wait;
    {
        // The report's device goes back also when the generation fails.
        const auto restoreDevice = qScopeGuard([&report, previous = report.deviceType] {
            report.deviceType = previous;
        });
        report.deviceType = QStringLiteral("Printer");
        report.generate();
    }

    const int from = printer.fromPage();
    const int to = printer.toPage();
    const double pixelsPerMm = printer.resolution() / 25.4;
    QPainter painter;
    int position = 0;
    for (const banding::Page &page : report.pages()) {
        ++position;
        if (from > 0 && (position < from || position > to))
            continue;
        const QPageSize size(page.size, QPageSize::Millimeter);
        if (!painter.isActive()) {
            printer.setPageSize(size);
            if (!painter.begin(&printer))
                throw Error(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
        } else {
            if (!printer.pageLayout().pageSize().isEquivalentTo(size))
                printer.setPageSize(size);
            if (!printer.newPage())
                throw Error(QStringLiteral("Não foi possível continuar a impressão do relatório."));
        }
        banding::paintPage(painter, page, pixelsPerMm);
    }
    if (painter.isActive())
        painter.end();
    return true;
}

} // namespace r11::forms

#include "printflow.h"

#include "banding/pagedreport.h"
#include "base/errors.h"
#include "widgets/waitcursor.h"

#include <QDir>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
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
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // Qt would propose the current folder for printing to a file; the report
    // goes to the documents folder. The field is named in Qt's own form.
    if (printer.outputFileName().isEmpty()) {
        if (auto *fileName = dialog.findChild<QLineEdit *>(QStringLiteral("filename")))
            fileName->setText(defaultPrintFileName());
    }
    return dialog.exec() == QDialog::Accepted;
}

// Puts the report's device back, also when the generation fails.
class DeviceScope {
public:
    DeviceScope(banding::PagedReport &report, const QString &device)
        : report_(report), previous_(report.deviceType)
    {
        report_.deviceType = device;
    }
    ~DeviceScope() { report_.deviceType = previous_; }
    DeviceScope(const DeviceScope &) = delete;
    DeviceScope &operator=(const DeviceScope &) = delete;

private:
    banding::PagedReport &report_;
    QString previous_;
};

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
        DeviceScope device(report, QStringLiteral("Printer"));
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

#include "printflow.h"

#include "archive/archivewriter.h"
#include "banding/pagedreport.h"
#include "base/errors.h"
#include "widgets/waitcursor.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>

namespace r11::preview {

namespace {

PrintDialogHandler &dialogHandler()
{
    static PrintDialogHandler handler;
    return handler;
}

// The print dialog's own results when the user chose an archive or a
// spreadsheet instead.
constexpr int kArchiveChosen = QDialog::Accepted + 1;
constexpr int kSpreadsheetChosen = QDialog::Accepted + 2;

// A file to save into, asked in Qt's own file dialog (the same on every
// desktop); empty when the user gives up.
QString chooseFile(QWidget *parent, const QString &title, const QString &proposed, const QString &filter,
    const QString &suffix, const QString &objectName)
{
    QFileDialog dialog(parent, title, proposed, filter);
    dialog.setObjectName(objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString chooseArchiveFile(QWidget *parent)
{
    return chooseFile(parent, QStringLiteral("Gravar em arquivo de relatório"), defaultArchiveFileName(),
        QStringLiteral("Arquivo de relatório (*.raf)"), QStringLiteral("raf"), QStringLiteral("archiveFileDialog"));
}

QString chooseSpreadsheetFile(QWidget *parent)
{
    return chooseFile(parent, QStringLiteral("Gravar em planilha"), defaultSpreadsheetFileName(),
        QStringLiteral("Planilha (*.xlsx)"), QStringLiteral("xlsx"), QStringLiteral("spreadsheetFileDialog"));
}

// One more button of the print dialog: it asks for its file and ends the
// dialog with its own result, the file kept in `chosen`.
void addFileButton(QPrintDialog &dialog, QDialogButtonBox &buttons, const QString &text, const QString &objectName,
    const QString &toolTip, QString (*choose)(QWidget *), int result, QString &chosen)
{
    QPushButton *button = buttons.addButton(text, QDialogButtonBox::ActionRole);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, choose, result] {
        chosen = choose(&dialog);
        if (!chosen.isEmpty())
            dialog.done(result);
    });
}

// What the print dialog ended with: print (to the printer or the file it
// set), cancel, or write the rows into a spreadsheet file.
struct DialogAnswer {
    bool accepted = false;
    QString spreadsheet;
};

DialogAnswer runPrintDialog(QPrinter &printer, QWidget *parent, int shownPages, bool offerSpreadsheet)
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
    // The range starts as the whole report and cannot run past its last page.
    // Unknown (no pages generated yet), Qt's own range stays.
    if (shownPages > 0) {
        dialog.setMinMax(1, shownPages);
        dialog.setFromTo(1, shownPages);
    }
    // The archive and the spreadsheet sit beside the printers and the PDF file
    // as more buttons of the dialog.
    QString archive;
    QString spreadsheet;
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        addFileButton(dialog, *buttons, QStringLiteral("&Arquivo de relatório..."), QStringLiteral("archiveButton"),
            QStringLiteral(
                "Gravar as páginas num arquivo de relatório (.raf), que se abre de novo sem o banco de dados"),
            chooseArchiveFile, kArchiveChosen, archive);
        if (offerSpreadsheet)
            addFileButton(dialog, *buttons, QStringLiteral("P&lanilha..."), QStringLiteral("spreadsheetButton"),
                QStringLiteral("Gravar as linhas do relatório numa planilha (.xlsx)"), chooseSpreadsheetFile,
                kSpreadsheetChosen, spreadsheet);
    }
    const int result = dialog.exec();
    if (result == kArchiveChosen) {
        printer.setOutputFileName(archive);
        return {true, {}};
    }
    if (result == kSpreadsheetChosen)
        return {true, spreadsheet};
    return {result == QDialog::Accepted, {}};
}

// Where a page of pageMm millimetres lands on a sheet of sheetMm millimetres:
// the page's own size when it fits, else scaled down to the sheet; centred.
QRectF placeOnSheet(const QSizeF &pageMm, const QSizeF &sheetMm)
{
    // A hundredth of a millimetre is rounding of the paper's own size, not a
    // smaller sheet: the page keeps its size and its millimetres.
    constexpr double tolerance = 0.01;
    if (pageMm.isEmpty() || sheetMm.isEmpty())
        return QRectF(QPointF(), pageMm);
    double scale = 1;
    if (pageMm.width() > sheetMm.width() + tolerance || pageMm.height() > sheetMm.height() + tolerance)
        scale = std::min(sheetMm.width() / pageMm.width(), sheetMm.height() / pageMm.height());
    const QSizeF placed = pageMm * scale;
    return QRectF(QPointF(std::max(0.0, (sheetMm.width() - placed.width()) / 2),
                      std::max(0.0, (sheetMm.height() - placed.height()) / 2)),
        placed);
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

QString defaultSpreadsheetFileName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Planilha.xlsx"));
}

QString defaultArchiveFileName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("ReportArchive.raf"));
}

bool isArchiveFileName(const QString &fileName)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String("raf"), Qt::CaseInsensitive) == 0;
}

bool printReport(banding::PagedReport &report, QWidget *parent, int shownPages)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.printJobName);
    printer.setFullPage(true); // page items are placed from the paper's corner
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDuplex(QPrinter::DuplexNone);

    const PrintDialogHandler handler = dialogHandler();
    const DialogAnswer answer = handler ? DialogAnswer {handler(printer, parent), {}}
                                        : runPrintDialog(printer, parent, shownPages, bool(report.writeSpreadsheet));
    if (!answer.accepted)
        return false;
    if (!answer.spreadsheet.isEmpty()) {
        // The rows, as the run read them: nothing is generated or printed.
        widgets::WaitCursor wait;
        report.writeSpreadsheet(answer.spreadsheet);
        return true;
    }

    widgets::WaitCursor wait;
    // The pages for the printer are generated apart: those on screen stay
    // whatever becomes of the print.
    std::vector<banding::Page> printed;
    {
        // The report's device goes back also when the generation fails.
        const auto restoreDevice
            = qScopeGuard([&report, previous = report.deviceType] { report.deviceType = previous; });
        report.deviceType = QStringLiteral("Printer");
        printed = report.generateApart();
    }

    const int from = printer.fromPage();
    const int to = printer.toPage();
    if (isArchiveFileName(printer.outputFileName())) {
        // The pages as printed, written whole or not at all.
        std::vector<banding::Page> chosen;
        const std::vector<banding::Page> &all = printed;
        for (size_t i = 0; from > 0 && i < all.size(); ++i)
            if (int(i) + 1 >= from && int(i) + 1 <= to)
                chosen.push_back(all[i]);
        archive::writeArchive(from > 0 ? chosen : all, report.printJobName, printer.outputFileName());
        return true;
    }
    // The sheet is the paper and orientation chosen in the dialog, whole (the
    // printer prints from the paper's corner); each page is placed on it.
    const double pixelsPerMm = printer.resolution() / 25.4;
    const QSizeF sheet = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    QPainter painter;
    int position = 0;
    for (const banding::Page &page : printed) {
        ++position;
        if (from > 0 && (position < from || position > to))
            continue;
        if (!painter.isActive()) {
            if (!painter.begin(&printer))
                throw Error(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
        } else if (!printer.newPage()) {
            throw Error(QStringLiteral("Não foi possível continuar a impressão do relatório."));
        }
        const QRectF placed = placeOnSheet(page.size, sheet);
        painter.save();
        painter.translate(placed.topLeft() * pixelsPerMm);
        const double scale = page.size.isEmpty() ? 1.0 : placed.width() / page.size.width();
        banding::paintPage(painter, page, pixelsPerMm * scale);
        painter.restore();
    }
    if (painter.isActive())
        painter.end();
    return true;
}

} // namespace r11::preview

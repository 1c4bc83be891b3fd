#include "pageoutputs.h"

#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "banding/output.h"
#include "progressbar.h"
#include "reportrun.h"
#include "reports/r11layout.h"
#include "session/routines.h"

#include <optional>

namespace r11::tools {

void writeReportPages(ReportRun &run, const PageTarget &pdf, const PageTarget &archive)
{
    reports::R11Data &data = run.data();
    reports::R11Layout layout(data.reportRows, data.legend);
    ProgressBar progress(data.reportRows.recordCount());
    progress.setPhase(QStringLiteral("páginas"));
    const QMetaObject::Connection watch = QObject::connect(
        &data.reportRows, &data::Dataset::currentChanged, [&progress](int row) { progress.update(row); });

    layout.loadCompanyLogo = [&run] {
        const std::optional<QImage> logo = session::loadCompanyLogo(run.connection());
        return logo ? *logo : QImage();
    };
    layout.printsEmissionDate = [&run] { return run.printsEmissionDate(); };
    layout.writeLegendCodes = [&data, &progress] {
        progress.setPhase(QStringLiteral("legenda"));
        data.writeLegendCodes();
        data.reopenLegend();
    };
    layout.lotListLabel().caption = run.lotListText().listText;
    layout.chamberListLabel().caption = run.chamberListText().listText;
    banding::Report &report = layout.report;
    report.deviceType = QStringLiteral("Printer");

    // One generation feeds both: the archive keeps exactly the pages of the PDF
    // (the same emission date, the legend written once).
    try {
        std::optional<banding::PdfPageWriter> pdfWriter;
        if (pdf.device)
            pdfWriter.emplace(*pdf.device, pdf.name, report.printJobName, report.page.paper);
        std::optional<archive::ArchiveWriter> archiveWriter;
        if (archive.device)
            archiveWriter.emplace(*archive.device, report.printJobName);
        report.generate([&](banding::Page &page) {
            if (pdfWriter) {
                pdfWriter->add(page);
                pdf.device->check();
            }
            if (archiveWriter)
                archiveWriter->add(page);
        });
        if (pdfWriter)
            pdfWriter->finish();
        if (archiveWriter)
            archiveWriter->finish();
    } catch (...) {
        QObject::disconnect(watch);
        throw;
    }
    QObject::disconnect(watch);
    progress.complete();
}

void writeArchivePdf(QIODevice &archive, const QString &archiveName, const PageTarget &pdf)
{
    const archive::Archive pages = archive::readArchive(archive, archiveName);
    banding::PdfPageWriter writer(
        *pdf.device, pdf.name, pages.title, pages.pages.empty() ? QSizeF(210, 297) : pages.pages.front().size);
    for (const banding::Page &page : pages.pages) {
        writer.add(page);
        pdf.device->check();
    }
    writer.finish();
}

} // namespace r11::tools

/*
 * Feeds pages one at a time into writers on the caller's devices: either pages generated from a
 * run, with a progress bar driven by the current report row, or pages read back from an archive. A
 * writer takes its pages through add() and is closed by finish() after the last.
 */
#include "pageoutputs.h"

#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "pdf/pdfpagewriter.h"
#include "progressbar.h"
#include "reports/reportrun.h"

#include <optional>

namespace r11::tools {

void writeReportPages(reports::ReportRun &run, const PageTarget &pdf, const PageTarget &archive)
{
    reports::R11Data &data = run.data;
    ProgressBar progress(data.reportRows.recordCount());
    progress.setPhase(QStringLiteral("páginas"));
    // The run and its dataset outlive this function while the bar is a local, so both callbacks
    // that hold it must be removed on success and on an exception alike.
    const QMetaObject::Connection watch = QObject::connect(
        &data.reportRows, &data::Dataset::currentChanged, [&progress](int row) { progress.update(row); });
    run.legendStarting = [&progress] { progress.setPhase(QStringLiteral("legenda")); };
    banding::Report &report = run.report();

    // One generation feeds both: the archive keeps exactly the pages of the PDF
    // (the same emission date, the legend written once).
    try {
        std::optional<pdf::PdfPageWriter> pdfWriter;
        if (pdf.device)
            pdfWriter.emplace(*pdf.device, pdf.name, report.printJobName, report.page.paper);
        std::optional<archive::ArchiveWriter> archiveWriter;
        if (archive.device)
            archiveWriter.emplace(*archive.device, report.printJobName);
        report.generate([&](banding::Page &page) {
            if (pdfWriter) {
                pdfWriter->add(page);
                // Checked after each page so that a failed write ends the generation here, not
                // after the last page.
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
        run.legendStarting = nullptr;
        throw;
    }
    QObject::disconnect(watch);
    run.legendStarting = nullptr;
    progress.complete();
}

void writeArchivePdf(QIODevice &archive, const QString &archiveName, const PageTarget &pdf)
{
    // The archive is read before the PDF writer exists, so a refused one writes no page.
    const archive::Archive pages = archive::readArchive(archive, archiveName);
    pdf::PdfPageWriter writer(*pdf.device, pdf.name, pages.title, banding::paperOf(pages.pages));
    for (const banding::Page &page : pages.pages) {
        writer.add(page);
        pdf.device->check();
    }
    writer.finish();
}

} // namespace r11::tools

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
    reports::R11Layout layout(data.cds_Relatorio, data.cdsLegenda);
    ProgressBar progress(data.cds_Relatorio.recordCount());
    progress.setPhase(QStringLiteral("páginas"));
    const QMetaObject::Connection watch = QObject::connect(
        &data.cds_Relatorio, &data::Dataset::currentChanged, [&progress](int row) { progress.update(row); });

    layout.carregaLogotipoEmpresa = [&run] {
        const std::optional<QImage> logo = session::CarregaLogotipoEmpresa(run.connection());
        return logo ? *logo : QImage();
    };
    layout.imprimiDataEmissao = [&run] { return run.imprimiDataEmissao(); };
    layout.gravaSiglasLegenda = [&data, &progress] {
        progress.setPhase(QStringLiteral("legenda"));
        data.GravaSiglasLegenda();
        data.reopenLegend();
    };
    layout.ppLblListaLotes().caption = run.listaLoteFiltro().lista;
    layout.ppListaCamara().caption = run.listaCamaraFiltro().lista;
    banding::Report &report = layout.ppRelatorio;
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
            if (pdfWriter)
                pdfWriter->add(page);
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
    banding::PdfPageWriter writer(*pdf.device, pdf.name, pages.title,
                                  pages.pages.empty() ? QSizeF(210, 297) : pages.pages.front().size);
    for (const banding::Page &page : pages.pages)
        writer.add(page);
    writer.finish();
}

} // namespace r11::tools

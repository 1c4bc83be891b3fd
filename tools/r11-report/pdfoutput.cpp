/*
 * Drives one PDF generation: builds the layout over the run's rows and legend, hooks in the
 * callbacks and header captions that depend on the run, then lets banding::writePdf produce the
 * pages. The run must have opened its data first.
 */
#include "pdfoutput.h"

#include "banding/output.h"
#include "progressbar.h"
#include "reportrun.h"
#include "reports/r11layout.h"
#include "session/routines.h"

namespace r11::tools {

void writeReportPdf(ReportRun &run, QIODevice &device, const QString &name)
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
    // The reopen comes second, so that the legend is read again once GravaSiglasLegenda is done.
    layout.gravaSiglasLegenda = [&data, &progress] {
        progress.setPhase(QStringLiteral("legenda"));
        data.GravaSiglasLegenda();
        data.reopenLegend();
    };
    layout.ppLblListaLotes().caption = run.listaLoteFiltro().lista;
    layout.ppListaCamara().caption = run.listaCamaraFiltro().lista;
    layout.ppRelatorio.deviceType = QStringLiteral("Printer");

    try {
        banding::writePdf(layout.ppRelatorio, device, name);
    } catch (...) {
        // The bar dies with this function but the dataset does not; a connection left behind would
        // call into a destroyed bar.
        QObject::disconnect(watch);
        throw;
    }
    QObject::disconnect(watch);
    progress.complete();
}

} // namespace r11::tools

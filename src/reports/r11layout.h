#pragma once
// The printed page of the declassified-carcass pH report: ppRelatorio, a
// banded report over the report rows (ppBDEPipeline1) with the legend of
// destination codes as a sub-report (ppBDEPipeline3), and the three handlers
// the report window attaches through the hooks below.
#include "banding/report.h"
#include "datasetpipeline.h"

#include <QImage>
#include <functional>

namespace r11::reports {

class R11Layout {
public:
    R11Layout(data::Dataset &rows, data::Dataset &legend);
    R11Layout(const R11Layout &) = delete;
    R11Layout &operator=(const R11Layout &) = delete;

    // Hooks of the report window. The logo loader may throw: its failure only
    // leaves the logo empty. The legend writer puts the codes of every row under
    // CLAUSULA_IN key 5 and reopens the legend dataset; its failure ends the
    // generation.
    std::function<QImage()> carregaLogotipoEmpresa;
    std::function<bool()> imprimiDataEmissao;
    std::function<void()> gravaSiglasLegenda;

    // The handlers, bound to the report's events: at every generation, before
    // every page header, and before the summary.
    void ppRelatorioBeforePrint();
    void ppHeaderBand1BeforePrint();
    void ppSummaryBand1BeforePrint();

    DatasetPipeline ppBDEPipeline1;
    DatasetPipeline ppBDEPipeline3;
    banding::Report ppRelatorio;

    banding::Band &ppHeaderBand1() { return ppRelatorio.pageHeader; }
    banding::Band &ppSummaryBand1() { return ppRelatorio.summary; }
    banding::Image &ppImage1() { return *image_; }
    // Captions of the two header lists: "<Todos>" and "<Todas>" until set.
    banding::Label &ppLblListaLotes() { return *lotList_; }
    banding::Label &ppListaCamara() { return *chamberList_; }
    banding::Label &emissionLabel() { return *emissionLabel_; }
    banding::SystemVariable &emissionDate() { return *emissionDate_; }

private:
    void buildPageHeader();
    void buildLotGroup();
    void buildDetail();
    void buildSummary();
    void buildPageFooter();

    banding::Image *image_ = nullptr;
    banding::Label *lotList_ = nullptr;
    banding::Label *chamberList_ = nullptr;
    banding::Label *emissionLabel_ = nullptr;
    banding::SystemVariable *emissionDate_ = nullptr;
    banding::Group *lotGroup_ = nullptr;
    banding::Group *chamberGroup_ = nullptr;
};

} // namespace r11::reports

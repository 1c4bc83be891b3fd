#pragma once
// The printed page of the declassified-carcass pH report: report, a
// banded report over the report rows (rowsPipeline) with the legend of
// destination codes as a sub-report (legendPipeline), and the three handlers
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
    std::function<QImage()> loadCompanyLogo;
    std::function<bool()> printsEmissionDate;
    std::function<void()> writeLegendCodes;

    // The handlers, bound to the report's events: at every generation, before
    // every page header, and before the summary.
    void beforeReport();
    void beforePageHeader();
    void beforeSummary();

    DatasetPipeline rowsPipeline;
    DatasetPipeline legendPipeline;
    banding::Report report;

    banding::Band &pageHeader() { return report.pageHeader; }
    banding::Band &summary() { return report.summary; }
    banding::Image &logo() { return *image_; }
    // Captions of the two header lists: "<Todos>" and "<Todas>" until set.
    banding::Label &lotListLabel() { return *lotList_; }
    banding::Label &chamberListLabel() { return *chamberList_; }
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

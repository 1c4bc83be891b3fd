#pragma once
// The banded report: its page set-up, bands, groups and data pipeline, and
// the generation of its pages. Define the bands and items, point it at a
// pipeline, then generate() (pages cached for the preview) or generate(sink)
// (pages handed over one at a time and dropped, for printing and PDF files).
#include "band.h"
#include "pagedreport.h"

#include <QDate>
#include <QMarginsF>
#include <QSizeF>

namespace r11::banding {

class Pipeline;

struct PageSetup {
    QSizeF paper = QSizeF(210, 297); // mm, portrait A4
    QMarginsF margins = QMarginsF(6.35, 6.35, 6.35, 6.35); // mm
    double printableWidth() const { return paper.width() - margins.left() - margins.right(); }
};

// One band as it was placed: the page, its token ("PH", "G1H", "D",
// "G2F(2)" with the counts it printed, "SUM", "PF"...) and its top in mm.
struct TraceEntry {
    int page = 0;
    QString token;
    double top = 0;
};

class Report : public PagedReport {
public:
    Report() = default;
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    PageSetup page;
    Pipeline *pipeline = nullptr;
    std::function<void()> beforePrint;
    std::function<QDate()> clock; // date of the print-date variable; the workstation's when unset

    Band pageHeader {BandKind::PageHeader};
    Band title {BandKind::Title};
    Band detail {BandKind::Detail};
    Band summary {BandKind::Summary};
    Band pageFooter {BandKind::PageFooter};

    // Groups nest in the order they are added: the first is the outermost.
    Group &addGroup(const QString &breakField);
    const std::vector<std::unique_ptr<Group>> &groups() const { return groups_; }

    void generate() override;
    const std::vector<Page> &pages() const override { return pages_; }
    // Generates again, handing each finished page to sink; nothing is cached.
    void generate(const std::function<void(Page &)> &sink);
    std::vector<Page> generateApart() override;

    // When set, generation records where every band went.
    bool recordTrace = false;
    const std::vector<TraceEntry> &trace() const { return trace_; }
    // The trace as one line, pages separated by " | ".
    QString flowDump() const;

private:
    std::vector<std::unique_ptr<Group>> groups_;
    std::vector<Page> pages_;
    std::vector<TraceEntry> trace_;
};

} // namespace r11::banding

#pragma once
// A report whose pages come from an archive: viewers and the print flow take
// it like any generated report, and "generating" it again changes nothing,
// because its pages are the ones the run printed.
#include "archivereader.h"
#include "banding/pagedreport.h"

namespace r11::archive {

class ArchivedReport : public banding::PagedReport {
public:
    explicit ArchivedReport(Archive archive) : pages_(std::move(archive.pages)) { printJobName = archive.title; }

    void generate() override {}
    const std::vector<banding::Page> &pages() const override { return pages_; }
    std::vector<banding::Page> generateApart() override { return pages_; }

private:
    std::vector<banding::Page> pages_;
};

} // namespace r11::archive

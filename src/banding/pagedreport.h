#pragma once
// What viewers and printers need of a report: generate it (running its
// before-print events) and read the cached pages. The banded Report
// implements it; the preview window and the print flow depend only on this.
#include "page.h"

#include <QString>
#include <functional>
#include <vector>

namespace r11::banding {

class PagedReport {
public:
    virtual ~PagedReport() = default;

    // Generates all pages once, replacing any earlier generation. Failures are
    // thrown as r11::Error; the pages are then left empty.
    virtual void generate() = 0;
    virtual const std::vector<Page> &pages() const = 0;
    // Generates the pages once more for another device (a printer) and
    // returns them: the cached pages, those on screen, stay as they are,
    // whatever becomes of this generation.
    virtual std::vector<Page> generateApart() = 0;

    // Short texts describing what the engine is doing ("Gerando página 3...").
    std::function<void(const QString &)> onStatus;
    // Writes the rows behind the pages as a spreadsheet file (.xlsx); empty
    // when the report has none to give. The print dialog offers it.
    std::function<void(const QString &fileName)> writeSpreadsheet;

    // "Screen" or "Printer": where the next generation is meant to go.
    QString deviceType = QStringLiteral("Screen");
    QString printJobName = QStringLiteral("Report");
};

} // namespace r11::banding

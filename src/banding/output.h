#pragma once
// Report output on paged devices: printers and PDF writers (both are
// QPagedPaintDevice). Pages land at their paper positions whatever margins
// the device keeps.
#include "page.h"

#include <QString>
#include <vector>

class QIODevice;
class QPagedPaintDevice;

namespace r11::banding {

class Report;

// Draws already generated pages, one device page each.
void renderPages(const std::vector<Page> &pages, QPagedPaintDevice &device);

// Generates the report again straight onto the device, one page at a time, so
// that no page is kept in memory.
void printReport(Report &report, QPagedPaintDevice &device);

// Writes the report to a PDF file titled with its print job name: font
// subsets embedded, images compressed, no encryption.
void writePdf(Report &report, const QString &fileName);
// The same into an open device (whose own errors its owner checks); `name`
// says in a failure what the device is.
void writePdf(Report &report, QIODevice &device, const QString &name);
void writePdf(const std::vector<Page> &pages, const QString &fileName, const QString &title);

} // namespace r11::banding

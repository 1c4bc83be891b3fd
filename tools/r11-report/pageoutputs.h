#pragma once
// The pages of a finished run, generated as the window's print does it (logo,
// emission date, header lists, legend before the summary), into a PDF, a
// report archive, or both from the one generation; and an archive's pages
// back into a PDF, without the database.
#include "common/outputdevice.h"

#include <QString>

namespace r11::reports {
class ReportRun;
}

namespace r11::tools {

// An output that takes the pages; `name` is what a failure calls it. A write
// into the device that fails stops the pages at the next one.
struct PageTarget {
    OutputDevice *device = nullptr; // none: not asked
    QString name;
};

void writeReportPages(reports::ReportRun &run, const PageTarget &pdf, const PageTarget &archive);

// Reads the archive (refusing it as the reader does) and writes its pages as
// the PDF the run would have given.
void writeArchivePdf(QIODevice &archive, const QString &archiveName, const PageTarget &pdf);

} // namespace r11::tools

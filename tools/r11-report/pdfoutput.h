#pragma once
// The report of a finished run as PDF, generated as the window's print does
// it (logo, emission date, header lists, legend before the summary).
#include <QString>

class QIODevice;

namespace r11::tools {

class ReportRun;

// Writes the pages into `device`; `name` is what a failure calls it. The
// device's own write errors are its owner's to check.
void writeReportPdf(ReportRun &run, QIODevice &device, const QString &name);

} // namespace r11::tools

#pragma once
// The report of a finished run as a PDF file, generated as the window's print
// does it (logo, emission date, header lists, legend before the summary).
#include <QString>

namespace r11::tools {

class ReportRun;

// Generates the report into a hidden file beside `path`; commit() renames it
// into place. A failure, or destruction before commit(), leaves no file.
class PdfOutput {
public:
    PdfOutput(ReportRun &run, const QString &path);
    ~PdfOutput();
    PdfOutput(const PdfOutput &) = delete;
    PdfOutput &operator=(const PdfOutput &) = delete;

    void generate();
    void commit();

private:
    ReportRun &run_;
    QString path_;
    QString temporary_;
};

} // namespace r11::tools

#pragma once
// Report pages written to PDF files, by our own writer or by Qt's.
#include "banding/page.h"

#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QFile;
class QIODevice;
class QPdfWriter;

namespace r11::banding {
class DevicePageWriter;
class Report;
} // namespace r11::banding

namespace r11::pdf {

class PdfFile;

// The two PDF writers: our own (pdffile.h), which writes every PDF file, and
// Qt's (QPdfWriter, through the same painting as the printer, in
// banding/output.h), the reference it is tested against. Ours is several
// times faster on long reports: one text operation per run, drawing state
// only when it changes. It places every word where Qt's does (pdftotext -bbox
// reads the same boxes), with the same fonts. It embeds the fonts' own glyph
// outlines where Qt's re-encodes them rounded, so glyph edges rasterize a few
// grey levels apart.
enum class PdfWriterKind { Qt, Own };
inline constexpr PdfWriterKind kPdfWriter = PdfWriterKind::Own;

// Writes the report to a PDF file titled with its print job name: font
// subsets embedded, images compressed, no encryption.
void writePdf(banding::Report &report, const QString &fileName, PdfWriterKind kind = kPdfWriter);
// The same into an open device (whose own errors its owner checks); `name`
// says in a failure what the device is.
void writePdf(banding::Report &report, QIODevice &device, const QString &name);
void writePdf(const std::vector<banding::Page> &pages, const QString &fileName, const QString &title,
    PdfWriterKind kind = kPdfWriter);

// A PDF file that takes pages one at a time, as a generation hands them over,
// so that one generation can feed it and other outputs alike. Same settings
// as writePdf. Throws r11::Error when the file cannot be written.
class PdfPageWriter {
public:
    PdfPageWriter(
        const QString &fileName, const QString &title, const QSizeF &paperMm, PdfWriterKind kind = kPdfWriter);
    // Into an open device (whose own errors its owner checks); `name` says in
    // a failure what the device is.
    PdfPageWriter(QIODevice &device, const QString &name, const QString &title, const QSizeF &paperMm,
        PdfWriterKind kind = kPdfWriter);
    ~PdfPageWriter();
    PdfPageWriter(const PdfPageWriter &) = delete;
    PdfPageWriter &operator=(const PdfPageWriter &) = delete;

    void add(const banding::Page &page);
    // Ends the file; a file that got no page still gets one blank page.
    void finish();

private:
    void open(QIODevice &device, const QString &title, PdfWriterKind kind);

    std::unique_ptr<QFile> file_;
    std::unique_ptr<QPdfWriter> qtPdf_;
    std::unique_ptr<banding::DevicePageWriter> qtDevice_;
    std::unique_ptr<PdfFile> ownPdf_;
    QString failure_;
    QSizeF paper_;
    int pages_ = 0;
};

} // namespace r11::pdf

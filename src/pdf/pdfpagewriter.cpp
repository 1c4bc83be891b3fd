/*
 * Sends report pages to one of two PDF writers, PdfFile or Qt's QPdfWriter, behind the same add()
 * and finish(). open() makes the chosen one, and the other's pointers stay null, which is how the
 * later calls tell them apart. The writePdf() functions construct a writer, add the pages and
 * finish it. The destructor does not finish the file, so finish() has to be called, and failures
 * here are thrown as Error with the message built at construction.
 */
#include "pdfpagewriter.h"

#include "banding/output.h"
#include "banding/report.h"
#include "base/errors.h"
#include "pdffile.h"

#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <memory>

namespace r11::pdf {

namespace {

void configurePdf(QPdfWriter &pdf, const QString &title)
{
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("R11"));
    // Dots per inch, so 25.4 mm of paper spans 1200 device units.
    pdf.setResolution(1200);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QString fileFailure(const QString &fileName)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(fileName);
}

} // namespace

PdfPageWriter::PdfPageWriter(const QString &fileName, const QString &title, const QSizeF &paperMm, PdfWriterKind kind)
    : failure_(fileFailure(fileName)), paper_(paperMm)
{
    // Either writer takes the file as a device, so both end it alike.
    file_ = std::make_unique<QFile>(fileName);
    // Truncate empties an existing file right here, before any page has been produced.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(failure_);
    open(*file_, title, kind);
}

// `name` serves only the failure message. file_ stays null, so finish() leaves closing the device
// to the caller.
PdfPageWriter::PdfPageWriter(
    QIODevice &device, const QString &name, const QString &title, const QSizeF &paperMm, PdfWriterKind kind)
    : failure_(fileFailure(name)), paper_(paperMm)
{
    open(device, title, kind);
}

void PdfPageWriter::open(QIODevice &device, const QString &title, PdfWriterKind kind)
{
    if (kind == PdfWriterKind::Own) {
        ownPdf_ = std::make_unique<PdfFile>(device, title, paper_);
        return;
    }
    qtPdf_ = std::make_unique<QPdfWriter>(&device);
    configurePdf(*qtPdf_, title);
    qtDevice_ = std::make_unique<banding::DevicePageWriter>(*qtPdf_, paper_, failure_);
}

PdfPageWriter::~PdfPageWriter() = default;

void PdfPageWriter::add(const banding::Page &page)
{
    if (ownPdf_)
        ownPdf_->add(page);
    else
        qtDevice_->add(page);
    // Counted for both writers, so that finish() can tell an empty document.
    ++pages_;
}

void PdfPageWriter::finish()
{
    // A PDF of no page is no PDF: readers refuse it.
    if (pages_ == 0) {
        // Goes through add() like any other page, so it reaches whichever writer is in use, at the
        // document's paper size.
        banding::Page blank;
        blank.size = paper_;
        add(blank);
    }
    if (qtDevice_)
        qtDevice_->finish();
    else if (!ownPdf_->finish())
        throw Error(failure_);
    if (file_) {
        // QFile buffers its writes, so a full disk may show only when close() flushes. The error
        // is therefore read after closing.
        file_->close();
        if (file_->error() != QFileDevice::NoError)
            throw Error(failure_);
    }
}

void writePdf(banding::Report &report, const QString &fileName, PdfWriterKind kind)
{
    PdfPageWriter pdf(fileName, report.printJobName, report.page.paper, kind);
    // Each page is added as the report generates it, without collecting them all first.
    report.generate([&pdf](banding::Page &page) { pdf.add(page); });
    pdf.finish();
}

void writePdf(banding::Report &report, QIODevice &device, const QString &name)
{
    PdfPageWriter pdf(device, name, report.printJobName, report.page.paper);
    report.generate([&pdf](banding::Page &page) { pdf.add(page); });
    pdf.finish();
}

void writePdf(
    const std::vector<banding::Page> &pages, const QString &fileName, const QString &title, PdfWriterKind kind)
{
    // One paper size is settled for the whole file before the first page is added.
    PdfPageWriter pdf(fileName, title, banding::paperOf(pages), kind);
    for (const banding::Page &page : pages)
        pdf.add(page);
    pdf.finish();
}

} // namespace r11::pdf

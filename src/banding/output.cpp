/*
 * Paints report pages onto a printer or PDF device through DevicePageWriter, either from a
 * finished list or while the report generates them. The constructor sets the paper, the first
 * add() opens the painter, later ones start a new device page, and finish() closes the painter.
 * The device is held by reference and must outlive the writer.
 */
#include "output.h"

#include "base/errors.h"
#include "report.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace r11::banding {

namespace {

const QString printFailure = QStringLiteral("Não foi possível iniciar a impressão.");

} // namespace

DevicePageWriter::DevicePageWriter(QPagedPaintDevice &device, const QSizeF &paperMm, const QString &failure)
    : device_(device), failure_(failure)
{
    device_.setPageSize(QPageSize(paperMm, QPageSize::Millimeter));
    device_.setPageOrientation(orientationOf(paperMm));
}

// Defined here, where QPainter is a complete type, as the unique_ptr needs to delete it.
DevicePageWriter::~DevicePageWriter() = default;

void DevicePageWriter::add(const Page &page)
{
    // The device's first page exists once painting begins, so newPage() is called from the second
    // page on.
    if (!painter_) {
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&device_))
            throw Error(failure_);
        // The painter's origin is the corner of the device's printable area.
        const QPageLayout layout = device_.pageLayout();
        // With 5 mm margins outside full-page mode the origin lies 5 mm inside the paper, and
        // shifting back by that much puts page positions at the paper's corner.
        offsetMm_ = layout.mode() == QPageLayout::FullPageMode ? QPointF()
                                                               : layout.paintRect(QPageLayout::Millimeter).topLeft();
    } else if (!device_.newPage()) {
        throw Error(QStringLiteral("Não foi possível iniciar uma nova página."));
    }
    const double pixelsPerMm = device_.logicalDpiX() / 25.4;
    painter_->save();
    painter_->translate(-offsetMm_ * pixelsPerMm);
    paintPage(*painter_, page, pixelsPerMm);
    painter_->restore();
}

void DevicePageWriter::finish()
{
    // Without any page the painter was never opened and there is nothing to end.
    if (painter_)
        painter_->end();
}

void renderPages(const std::vector<Page> &pages, QPagedPaintDevice &device)
{
    DevicePageWriter writer(device, paperOf(pages), printFailure);
    for (const Page &page : pages)
        writer.add(page);
    writer.finish();
}

void printReport(Report &report, QPagedPaintDevice &device)
{
    DevicePageWriter writer(device, report.page.paper, printFailure);
    // The writer is captured by reference and each page is painted during the callback, so none
    // has to be stored.
    report.generate([&writer](Page &page) { writer.add(page); });
    writer.finish();
}

} // namespace r11::banding

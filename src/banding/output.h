#pragma once
// Report output on paged devices: printers and PDF writers (both are
// QPagedPaintDevice). Pages land at their paper positions whatever margins
// the device keeps.
#include "page.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace r11::banding {

class Report;

// Draws already generated pages, one device page each.
void renderPages(const std::vector<Page> &pages, QPagedPaintDevice &device);

// Generates the report again straight onto the device, one page at a time, so
// that no page is kept in memory.
void printReport(Report &report, QPagedPaintDevice &device);

// Paints pages onto a paged device one at a time, as a generation hands them
// over. Sets the device's paper to `paperMm`; throws r11::Error with
// `failure` when the device cannot be painted on.
class DevicePageWriter {
public:
    DevicePageWriter(QPagedPaintDevice &device, const QSizeF &paperMm, const QString &failure);
    ~DevicePageWriter();
    DevicePageWriter(const DevicePageWriter &) = delete;
    DevicePageWriter &operator=(const DevicePageWriter &) = delete;

    void add(const Page &page);
    void finish();

private:
    QPagedPaintDevice &device_;
    QString failure_;
    std::unique_ptr<QPainter> painter_;
    QPointF offsetMm_;
};

} // namespace r11::banding

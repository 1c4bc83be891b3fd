/*
 * Turns a request into a filled report: the key lists and the rows that depend on them share one
 * database session, then the emission switch and captions are set. The layout calls back through
 * hooks that capture this object, so it must outlive any generation. Call open() before
 * generating.
 */
#include "reportrun.h"

#include "data/connection.h"
#include "session/routines.h"

#include <optional>

namespace r11::reports {

ReportRun::ReportRun(data::Connection &connection) : data(connection), layout(data.reportRows, data.legend)
{
    layout.loadCompanyLogo = [this] {
        const std::optional<QImage> logo = session::loadCompanyLogo(data.connection());
        return logo ? *logo : QImage();
    };
    layout.printsEmissionDate = [this] { return printsEmissionDate_; };
    // The legend reads back the codes it has just written to the session.
    layout.writeLegendCodes = [this] {
        if (legendStarting)
            legendStarting();
        data.connection().inOneSession([this] {
            data.writeLegendCodes();
            data.reopenLegend();
        });
    };
}

void ReportRun::open(const ReportRequest &request)
{
    data.connection().inOneSession([&] {
        writeFilters(request);
        // The flags come from the filters written just above, so this call cannot move ahead of
        // writeFilters.
        data.openReport(request.lineId, request.slaughterDate, lots_.active, chambers_.active);
    });
    readEmissionDateSwitch();
    layout.lotListLabel().caption = lots_.listText;
    layout.chamberListLabel().caption = chambers_.listText;
}

void ReportRun::readRows(const ReportRequest &request, data::RowReader &reader)
{
    data.connection().inOneSession([&] {
        writeFilters(request);
        data.bindReport(request.lineId, request.slaughterDate, lots_.active, chambers_.active);
        data.reportQuery.read(reader);
    });
}

void ReportRun::writeFilters(const ReportRequest &request)
{
    chambers_ = buildChamberFilter(data.connection(), request.chamberLines);
    lots_ = buildLotFilter(data.connection(), request.lotLines);
}

void ReportRun::readEmissionDateSwitch()
{
    // The company comes from the current line row, not from request.lineId, so the caller must
    // position that row first.
    printsEmissionDate_ = data.readEmissionDateSwitch(data.currentLineCompany());
}

} // namespace r11::reports

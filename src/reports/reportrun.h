#pragma once
// One run of the declassified-carcass pH report, apart from any window: the
// chamber and lot filters written to the session together with the report
// rows, the company's emission-date switch, the header lists' captions, and
// the page's three hooks (logo, emission date, legend codes). The report
// window's Visualiza and Imprime, r11-report and the benchmarks all run the
// report through here, so they print the same pages.
#include "data/rowreader.h"
#include "keyfilter.h"
#include "r11data.h"
#include "r11layout.h"

#include <QDate>
#include <QStringList>
#include <functional>

namespace r11::reports {

// What the user asks for: the boxes' lines as typed.
struct ReportRequest {
    double lineId = 0;
    QDate slaughterDate; // invalid: binds NULL, as an empty date box does
    QStringList lotLines;
    QStringList chamberLines;
};

class ReportRun {
public:
    explicit ReportRun(data::Connection &connection);
    ReportRun(const ReportRun &) = delete;
    ReportRun &operator=(const ReportRun &) = delete;

    // Rewrites the chamber list, then the lot list, and fetches the report rows
    // in one session (the rows read the lists just written); reads the
    // emission-date switch of the company of data.lineRows' current row and
    // captions the header lists. Throws r11::Error.
    void open(const ReportRequest &request);
    // As open() for the rows alone: hands them to `reader` as they are read
    // and keeps none (data.reportRows stays closed). Throws r11::Error.
    void readRows(const ReportRequest &request, data::RowReader &reader);
    // The emission-date switch of the company of data.lineRows' current row,
    // read again (the window reads it when it opens, before any run).
    void readEmissionDateSwitch();

    const KeyFilter &lotFilter() const { return lots_; }
    const KeyFilter &chamberFilter() const { return chambers_; }
    bool printsEmissionDate() const { return printsEmissionDate_; }

    // Told before the legend codes are written, near the end of a generation.
    std::function<void()> legendStarting;

    R11Data data;
    R11Layout layout; // its hooks are bound to this run
    banding::Report &report() { return layout.report; }

private:
    // Rewrites the chamber list, then the lot list, that the report rows read.
    void writeFilters(const ReportRequest &request);

    KeyFilter lots_;
    KeyFilter chambers_;
    bool printsEmissionDate_ = false;
};

} // namespace r11::reports

#pragma once
// One run of the report without its window: the session as the plug-in sets
// it up, then what the window's Visualiza does with the boxes' contents
// (chamber key 3, then lot key 4, the two switches, the header lists, the
// report rows, the emission-date switch).
#include "options.h"
#include "reports/keyfilter.h"
#include "reports/r11data.h"
#include "session/sessionmodule.h"

#include <memory>

namespace r11::tools {

class ReportRun {
public:
    // Makes sessionModule and fills its connection's parameters the way the
    // host's parameter text does; connects on run().
    ReportRun(const ReportOptions &options, const QString &password);
    ~ReportRun();

    // Connects, checks that the line is one the user can choose, rewrites the
    // filters and opens the report rows. Throws r11::Error.
    void run();

    data::Connection &connection() { return library_->connection; }
    reports::R11Data &data() { return *data_; }
    const reports::KeyFilter &lotListText() const { return lots_; }
    const reports::KeyFilter &chamberListText() const { return chambers_; }
    bool printsEmissionDate() const { return printsEmissionDate_; }

private:
    ReportOptions options_;
    std::unique_ptr<session::SessionModule> library_;
    std::unique_ptr<reports::R11Data> data_;
    reports::KeyFilter lots_;
    reports::KeyFilter chambers_;
    bool printsEmissionDate_ = false;
};

} // namespace r11::tools

#pragma once
// The report without its window: the session as the plug-in sets it up, from
// the command line, and the one run of the report on it, opened with the
// options' line, day, lots and chambers.
#include "options.h"
#include "reports/reportrun.h"
#include "session/sessionmodule.h"

#include <memory>

namespace r11::tools {

class HeadlessReport {
public:
    // Makes sessionModule and logs its connection in as the host's parameter
    // text does; connects on open().
    HeadlessReport(const ReportOptions &options, const QString &password);
    ~HeadlessReport();

    // Connects, checks that the line is one the user can choose, and opens the
    // run. Throws r11::Error.
    void open();
    // Connects and checks the line as open() does, then hands the report rows
    // to `reader` as they are read, keeping none. Throws r11::Error.
    void readRows(data::RowReader &reader);

    data::Connection &connection() { return session_->connection; }
    reports::ReportRun &run() { return *run_; }

private:
    void start(); // connects, checks the line and makes the run
    reports::ReportRequest request() const;

    ReportOptions options_;
    std::unique_ptr<session::SessionModule> session_;
    std::unique_ptr<reports::ReportRun> run_;
};

} // namespace r11::tools

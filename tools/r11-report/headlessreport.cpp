/*
 * Logs a session in from the options and makes a report run on its connection. open() and
 * readRows() both go through start() and pass the same request, so they differ only in where the
 * rows go. The session is also reachable through the global session::sessionModule until the
 * destructor clears it.
 */
#include "headlessreport.h"

#include "base/errors.h"
#include "data/connection.h"

namespace r11::tools {

HeadlessReport::HeadlessReport(const ReportOptions &options, const QString &password)
    : options_(options), session_(std::make_unique<session::SessionModule>())
{
    session::sessionModule = session_.get();
    session::setLogin(session_->connection, {options.server, options.user, password, options.company});
}

HeadlessReport::~HeadlessReport()
{
    // Destroys the run while sessionModule is still set; left to member destruction, it would go
    // only after the pointer is cleared.
    run_.reset();
    session::sessionModule = nullptr;
}

void HeadlessReport::open()
{
    start();
    run_->open(request());
}

void HeadlessReport::readRows(data::RowReader &reader)
{
    start();
    run_->readRows(request(), reader);
}

reports::ReportRequest HeadlessReport::request() const
{
    return {options_.line, options_.date, options_.lots, options_.chambers};
}

void HeadlessReport::start()
{
    data::Connection &c = session_->connection;
    c.open();
    // Replaces the run of an earlier call, so references taken from run() before then no longer
    // hold.
    run_ = std::make_unique<reports::ReportRun>(c);

    reports::R11Data &data = run_->data;
    data.openLineList();
    if (!data.locateLine(options_.line))
        throw Error(
            QStringLiteral("a linha de produção %1 não existe, não está ativa ou não é visível para o usuário %2")
                .arg(reports::sqlDecimal(options_.line), options_.user));
}

} // namespace r11::tools

/*
 * Sets up a session and its connection parameters on construction, then in run() connects and
 * fills the data and filters that the accessors hand out. Since data() dereferences data_, which
 * is null until run() has opened the connection, run() comes first.
 */
#include "reportrun.h"

#include "base/errors.h"
#include "data/connection.h"
#include "reports/r11data.h"

namespace r11::tools {

ReportRun::ReportRun(const ReportOptions &options, const QString &password)
    : options_(options), library_(std::make_unique<session::SessionModule>())
{
    session::sessionModule = library_.get();
    data::Connection &c = library_->connection;
    c.setParam(data::Connection::kDatabase, options.server);
    c.setParam(data::Connection::kUserName, options.user);
    c.setParam(data::Connection::kPassword, password);
    if (!options.company.isEmpty())
        c.setParam(QStringLiteral("DEFAULT COMPANY"), options.company);
}

ReportRun::~ReportRun()
{
    // The data was built on the connection inside library_, so it goes first, while sessionModule
    // is still set; library_ itself is freed after this body.
    data_.reset();
    session::sessionModule = nullptr;
}

void ReportRun::run()
{
    data::Connection &c = library_->connection;
    c.open();
    data_ = std::make_unique<reports::R11Data>(c);

    data_->openLineList();
    if (!data_->locateLine(options_.line))
        throw Error(
            QStringLiteral("a linha de produção %1 não existe, não está ativa ou não é visível para o usuário %2")
                .arg(reports::sqlDecimal(options_.line), options_.user));

    chambers_ = reports::buildChamberFilter(c, options_.chambers);
    lots_ = reports::buildLotFilter(c, options_.lots);
    data_->openReport(options_.line, options_.date, lots_.active, chambers_.active);
    // Uses the company of the current line, so it depends on locateLine() having succeeded.
    printsEmissionDate_ = data_->readEmissionDateSwitch(data_->currentLineCompany());
}

} // namespace r11::tools

#include "plugin.h"

#include "application.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "data/statement.h"
#include "parametertext.h"
#include "plantdb/plantdialect.h"
#include "r11ph.h"
#include "search/searchdialog.h"
#include "session/sessionmodule.h"

#include <QApplication>

namespace r11::frame {

using session::sessionModule;

namespace {

using search::searchDialog;

// A widget can only exist once there is an application object, so the search
// dialog is made at load when the host has one, else right after DBSyncXE made ours.
void createSearchDialog()
{
    if (searchDialog || !sessionModule || !application())
        return;
    searchDialog = new search::SearchDialog(&sessionModule->connection);
}

void destroySearchDialog()
{
    search::SearchDialog *dialog = searchDialog;
    searchDialog = nullptr;
    delete dialog;
}

void destroySessionModule()
{
    session::SessionModule *library = sessionModule;
    sessionModule = nullptr;
    delete library;
}

} // namespace

void onLoad()
{
    // Owned by the host's application object when there is one, which may take
    // it down before LibExit does; the guarded pointer then reads null.
    sessionModule = new session::SessionModule(application());
    createSearchDialog();
    initFormatSettings();
    plantdb::install();
}

void onUnload()
{
    destroyAdoptedWindows();
    destroySearchDialog();
    destroySessionModule();
    releaseApplication();
}

void DBSyncXE(const char *parameters)
{
    data::Connection &connection = session::globalConnection();
    QApplication *app = ensureApplication();
    createSearchDialog();
    if (!sessionModule->parent())
        sessionModule->setParent(app);

    const ParameterText text = ParameterText::fromLocal8Bit(parameters);
    connection.setParam(data::Connection::kDatabase, text.value(QStringLiteral("SERVER NAME")));
    connection.setParam(data::Connection::kUserName, text.value(QStringLiteral("USER NAME")));
    connection.setParam(data::Connection::kPassword, text.value(QStringLiteral("PASSWORD")));
    const QString defaultCompany = QStringLiteral("DEFAULT COMPANY");
    const QString company = text.value(defaultCompany);
    if (company.isEmpty())
        connection.removeParam(defaultCompany);
    else
        connection.setParam(defaultCompany, company);
    connection.open();
}

void SetEmpresa(double empresa)
{
    data::Statement q(session::globalConnection());
    q.setText(QStringLiteral("BEGIN TALVEX.PKG_TALVEX.SET_EMPRESA(:empresa); END;"));
    q.bind(QStringLiteral("empresa"), empresa);
    q.execute();
}

void LibExit()
{
    destroySearchDialog();
    destroySessionModule();
}

void atExportBoundary(const std::function<void()> &work)
{
    // Our own messages never hold a secret; a driver's might echo what it was given.
    auto scrubbed = [](QString message) {
        if (sessionModule) {
            const QString password = sessionModule->connection.param(data::Connection::kPassword);
            if (!password.isEmpty())
                message.replace(password, QStringLiteral("***"));
        }
        return r11ph::Error(message.toStdString());
    };
    try {
        work();
    } catch (const r11ph::Error &) {
        throw;
    } catch (const DatabaseError &e) {
        throw scrubbed(e.message());
    } catch (const Error &e) {
        throw r11ph::Error(e.message().toStdString());
    } catch (const std::exception &e) {
        throw scrubbed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        throw r11ph::Error("Erro inesperado na biblioteca do relatório R11.");
    }
}

} // namespace r11::frame

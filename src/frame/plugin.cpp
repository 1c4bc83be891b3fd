#include "plugin.h"

#include "application.h"
#include "banding/fontcache.h"
#include "base/eightbittext.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/secrets.h"
#include "data/statement.h"
#include "parametertext.h"
#include "plantdb/plantdialect.h"
#include "plantserver/serverdialect.h"
#include "r11ph.h"
#include "search/searchdialog.h"
#include "session/routines.h"
#include "session/sessionmodule.h"
#include "session/settings.h"

#include <QApplication>
#include <QScopeGuard>
#include <cmath>

// The handle under which the C++ run time files this library's own exit work.
extern "C" void *__dso_handle;
extern "C" int __cxa_atexit(void (*function)(void *), void *argument, void *dso);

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
    if (application())
        delete dialog; // with the host's application object gone, a widget is left to the process's end
}

void destroySessionModule()
{
    session::SessionModule *module = sessionModule;
    sessionModule = nullptr;
    delete module;
}

void releaseAtExit(void *)
{
    onUnload();
}

// The passwords a message must not carry: the user's and the role's.
QStringList secrets()
{
    QStringList list;
    if (sessionModule)
        list << sessionModule->connection.param(data::Connection::kPassword);
    try {
        if (const std::optional<QString> role = session::rolePassword())
            list << *role;
    } catch (const Error &) {
        // An unreadable setting holds nothing that could be in a message.
    }
    return list;
}

} // namespace

void requireDBSyncXE()
{
    // DBSyncXE stores a server name, empty or not, whether or not it connects.
    if (!session::globalConnection().hasParam(data::Connection::kDatabase))
        throw Error(QStringLiteral("DBSyncXE ainda não foi chamado: a biblioteca não tem os parâmetros de conexão. "
                                   "Chame DBSyncXE primeiro."));
}

void onLoad()
{
    // Owned by the host's application object when there is one, which may take
    // it down before LibExit does; the guarded pointer then reads null.
    sessionModule = new session::SessionModule(application());
    createSearchDialog();
    initFormatSettings();
    plantdb::install();
    plantserver::install();
}

void onUnload()
{
    destroyAdoptedWindows();
    destroySearchDialog();
    destroySessionModule();
    banding::releaseFontCache();
    releaseApplication();
}

void DBSyncXE(const char *parameters)
{
    data::Connection &connection = session::globalConnection();
    // Also when it fails: the application object may be made before the connect fails.
    const auto fileRelease = qScopeGuard(&fileReleaseAtExit);
    // Read first: a text refused leaves nothing behind, not even an application object.
    const ParameterText text = ParameterText::fromLocal8Bit(parameters);
    QApplication *app = ensureApplication();
    createSearchDialog();
    if (!sessionModule->parent())
        sessionModule->setParent(app);

    const QString serverName = QStringLiteral("SERVER NAME");
    const QString server = text.value(serverName);
    const QString password
        = text.secret(QStringLiteral("PASSWORD"), QStringLiteral("A senha (PASSWORD) do texto de parâmetros"));
    session::setLogin(connection,
        {server, text.value(QStringLiteral("USER NAME")), password, text.value(session::kDefaultCompany),
            environmentCodeset()});

    if (server.isEmpty()) {
        const QString written = text.nameWithBlanks(serverName);
        if (!written.isNull())
            throw Error(
                QStringLiteral("O texto de parâmetros não tem a linha SERVER NAME: a linha \"%1=\" tem espaços em "
                               "volta do nome e não vale como SERVER NAME.")
                    .arg(written));
    }
    connection.open();
}

void SetEmpresa(double empresa)
{
    requireDBSyncXE();
    if (!std::isfinite(empresa))
        throw Error(QStringLiteral("SetEmpresa recebeu um código de empresa que não é um número finito (%1); "
                                   "a empresa da sessão não mudou.")
                        .arg(empresa));
    session::setCurrentCompany(session::globalConnection(), empresa);
}

void LibExit()
{
    destroySearchDialog();
    destroySessionModule();
    fileReleaseAtExit();
}

// Exit work runs in the reverse order of its filing. The library's static
// destructor was filed at load, before Qt made the globals that the library's
// Qt state needs when it goes: the SQL connection registry (made at the first
// connect), the application's and the windows' own. A host that keeps the
// library until the process ends, with or without LibExit, would have that
// destructor close the connection after the registry is gone. Filed again
// after each call that can make new Qt globals, the release runs before all
// of them; at unload it runs first of the library's own work. Only its first
// run finds anything to do.
void fileReleaseAtExit()
{
    __cxa_atexit(&releaseAtExit, nullptr, &__dso_handle);
}

void atExportBoundary(const std::function<void()> &work, const char *exportName)
{
    // Our own messages never hold a secret, and the database's words were
    // checked where they came in (data::Connection); a foreign text might echo
    // what it was given. What the connection names anyway (its server, file,
    // user) is no secret, whatever letters it shares with one.
    auto safe = [exportName](const QString &message) {
        const QString instead = QStringLiteral("%1 falhou; a mensagem do erro foi omitida porque continha uma senha.")
                                    .arg(QLatin1String(exportName));
        const QStringList named = (sessionModule ? sessionModule->connection.namedTexts() : QStringList())
            << QLatin1String(session::kRoleName);
        return r11ph::Error(withoutSecrets(message, secrets(), instead, named).toStdString());
    };
    try {
        work();
    } catch (const r11ph::Error &) {
        throw;
    } catch (const Error &e) {
        throw r11ph::Error(e.message().toStdString());
    } catch (const std::exception &e) {
        throw safe(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        throw r11ph::Error("Erro inesperado na biblioteca do relatório R11.");
    }
}

} // namespace r11::frame

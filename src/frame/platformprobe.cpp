/*
 * Picks the platform that a new QApplication will be told to start on, by trying candidates from
 * the environment in order. The scan of the plug-in folders gives the installed names, and each
 * candidate is checked against them before a trial connection to an X display or a Wayland socket.
 * The checks share one convention: an empty string means no obstacle was found, other text is a
 * Portuguese clause for the final message. Nothing is kept between calls, and the trial
 * connections are closed before the answer is returned.
 */
#include "platformprobe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace r11::frame {

namespace {

QStringList pluginFolders()
{
    // Entries of this variable hold the plug-ins directly, while those of QT_PLUGIN_PATH are roots
    // with a "platforms" folder below them.
    QStringList folders
        = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    return folders;
}

// The names the installed platform plug-ins answer to, read from their
// metadata without loading them.
QStringList installedPlatforms()
{
    QStringList names;
    for (const QString &folder : pluginFolders()) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
            // A file that is no Qt plug-in yields empty metadata, so the IID test below skips it.
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            if (!meta.value(QLatin1String("IID")).toString().contains(QLatin1String("QPlatformIntegrationFactory")))
                continue;
            // One plug-in may list several keys, and the same key may turn up in two folders; it
            // is kept once, whatever its case.
            for (const QJsonValue key :
                meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray())
                if (!names.contains(key.toString(), Qt::CaseInsensitive))
                    names << key.toString();
        }
    }
    return names;
}

// Opens and closes a connection to the X display, through the same library
// Qt's xcb plug-in uses, loaded only for this.
QString xcbFailure()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("a plataforma \"xcb\" precisa de uma tela X, e DISPLAY está vazio");
    // Resolved at run time, so a system without libxcb gets a message here; RTLD_LOCAL keeps its
    // symbols from other libraries.
    void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return QStringLiteral("a plataforma \"xcb\" precisa da biblioteca libxcb.so.1, que não foi encontrada");
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool opened = false;
    if (connect && hasError && disconnect) {
        void *connection = connect(display.constData(), nullptr);
        // xcb_connect reports failure through a connection object in an error state, so a non-null
        // pointer alone proves nothing.
        opened = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection); // also for a connection in error, as the library wants
    }
    // The three function pointers die with this call, so the connection has to be closed before
    // it.
    dlclose(xcb);
    if (opened)
        return {};
    return QStringLiteral("não foi possível abrir a tela X \"%1\" (DISPLAY)").arg(QString::fromLocal8Bit(display));
}

// Connects to the compositor's socket as a Wayland client finds it.
QString waylandFailure()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return {}; // a connection handed over by the parent
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = QStringLiteral("wayland-0");
    QString path = name;
    // An absolute name is the socket's path itself; otherwise "wayland-1" with
    // XDG_RUNTIME_DIR=/run/user/1000 becomes /run/user/1000/wayland-1.
    if (!name.startsWith(QLatin1Char('/'))) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QStringLiteral("a plataforma \"wayland\" precisa de XDG_RUNTIME_DIR, que está vazio");
        path = runtime + QLatin1Char('/') + name;
    }
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    bool connected = false;
    // Strictly less, so that a zero from the initialisation still ends the path: with Linux's
    // 108-byte sun_path, 107 bytes fit. A longer path is never cut short; it counts as not
    // connected.
    if (size_t(file.size()) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
            close(fd);
        }
    }
    if (connected)
        return {};
    return QStringLiteral("não foi possível conectar ao compositor Wayland em %1 (WAYLAND_DISPLAY)").arg(path);
}

QString failureOf(const QString &entry, const QStringList &installed)
{
    // Options are dropped for the checks only: "xcb:option" is looked up as "xcb".
    const QString name = entry.section(QLatin1Char(':'), 0, 0);
    if (!installed.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("a plataforma \"%1\" não está instalada (há %2)")
            .arg(name, installed.isEmpty() ? QStringLiteral("nenhuma") : installed.join(QStringLiteral(", ")));
    if (name.compare(QLatin1String("xcb"), Qt::CaseInsensitive) == 0)
        return xcbFailure();
    // A prefix test, so that variants such as "wayland-egl" get the same socket check.
    if (name.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive))
        return waylandFailure();
    // Other platforms, offscreen among them, need only be installed.
    return {};
}

} // namespace

PlatformChoice choosePlatform(bool withoutDisplay)
{
    QStringList candidates;
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Comes before the user's choice; ensureApplication passes true only when QT_QPA_PLATFORM is
    // empty too, so no choice is overridden there.
    if (withoutDisplay)
        candidates << QStringLiteral("offscreen");
    else if (!chosen.isEmpty())
        candidates = chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    else if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        candidates << QStringLiteral("wayland") << QStringLiteral("xcb");
    else
        candidates << QStringLiteral("xcb") << QStringLiteral("wayland");

    const QStringList installed = installedPlatforms();
    QStringList failures;
    for (const QString &entry : candidates) {
        const QString failure = failureOf(entry, installed);
        // The entry goes back whole, with its options, and the failures of earlier candidates are
        // dropped. With "wayland;xcb" and no compositor, xcb is returned if its display opens.
        if (failure.isEmpty())
            return {entry, {}};
        failures << failure;
    }
    return {{},
        QStringLiteral("A biblioteca do relatório não pode abrir janelas neste processo: %1. Abra-a numa sessão com "
                       "tela, ou gere o relatório com o r11-report.")
            .arg(failures.join(QStringLiteral("; ")))};
}

} // namespace r11::frame

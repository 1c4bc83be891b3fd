// r11-host: drives libr11ph.so the way the suite does. It loads the library by
// path, finds the four functions by name, hands over the parameter text, sets
// the company, opens the report and releases everything. With --open-raf it
// shows a report archive in the preview window instead, without the plug-in.
// A failure is one line on stderr and a non-zero exit; the password is never
// printed.
#include "base/errors.h"
#include "base/smallfile.h"
#include "common/arguments.h"
#include "common/outputdevice.h"
#include "common/processguard.h"
#include "common/runtimefolder.h"
#include "common/secretinput.h"
#include "common/visibletext.h"
#include "frame/parametertext.h"
#include "frame/platformprobe.h"
#include "frame/qttranslation.h"
#include "hostoptions.h"
#include "preview/archivepreview.h"
#include "programversion.h"
#include "r11ph.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <sstream>
#include <unistd.h>

using namespace r11::host;

namespace {

enum ExitCode { Ok = 0, PluginFailed = 1, BadUsage = 2, LoadFailed = 3, OutputFailed = 4, ArchiveFailed = 5 };
static_assert(BadUsage == r11::tools::kUsageExitCode, "a refused command line ends alike in every program");

// Control characters are shown as escapes. The password is in none of these
// messages: this program only puts it in the parameter text, and the plug-in
// lets none through (it checks what the database says where it comes in).
// Looking for its letters here would only hide messages about something else,
// like a file whose name happens to contain them.
std::string oneLine(const std::string &text)
{
    return r11::tools::visibleText(QString::fromStdString(text)).toStdString();
}

// No display, no platform chosen: the plug-in's windows would be offscreen.
bool withoutDisplay()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

std::string executableDir()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, size_t(n));
    return path.substr(0, path.find_last_of('/'));
}

bool exists(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

// The plug-in installed with this program; otherwise the loader finds it by
// its soname (in the build tree through this program's run path).
std::string defaultPlugin()
{
    const std::string installed = executableDir() + "/" R11PH_BIN_TO_LIB "/" R11PH_SONAME;
    return exists(installed) ? installed : R11PH_SONAME;
}

std::string readPassword()
{
    if (const char *env = std::getenv("R11_PASSWORD"))
        return env;
    try {
        return r11::tools::readSecretLine(QStringLiteral("Senha: ")).value_or(QByteArray()).toStdString();
    } catch (const r11::Error &e) {
        throw std::invalid_argument(e.what());
    }
}

std::string readFile(const std::string &path)
{
    try {
        const std::optional<r11::SmallFile> file
            = r11::readSmallFile(QByteArray::fromStdString(path), r11::frame::ParameterText::kLimit,
                QStringLiteral("o arquivo de parâmetros"), r11::tools::visibleName(QByteArray::fromStdString(path)));
        if (!file)
            throw std::invalid_argument("o arquivo de parâmetros " + path + " não existe");
        return file->content.toStdString();
    } catch (const r11::Error &e) {
        throw std::invalid_argument(e.what());
    }
}

// The loaded library and its four functions; unloaded when it goes.
struct Plugin {
    void *handle = nullptr;
    R11PH_DBSyncXE dbSyncXE = nullptr;
    R11PH_SetEmpresa setEmpresa = nullptr;
    R11PH_Ex_F_RCarcacasDesclassificadasPHV6 report = nullptr;
    R11PH_LibExit libExit = nullptr;

    explicit Plugin(const std::string &path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(std::string("não foi possível carregar ") + path + ": " + dlerror());
        dbSyncXE = find<R11PH_DBSyncXE>("DBSyncXE");
        setEmpresa = find<R11PH_SetEmpresa>("SetEmpresa");
        report = find<R11PH_Ex_F_RCarcacasDesclassificadasPHV6>("Ex_F_RCarcacasDesclassificadasPHV6");
        libExit = find<R11PH_LibExit>("LibExit");
    }
    ~Plugin()
    {
        if (handle && !keepLoaded)
            dlclose(handle);
    }
    bool keepLoaded = false;
    template <typename F> F find(const char *name)
    {
        if (void *symbol = dlsym(handle, name))
            return reinterpret_cast<F>(symbol);
        const std::string message = std::string("a biblioteca não exporta ") + name;
        dlclose(handle);
        handle = nullptr;
        throw std::runtime_error(message);
    }
};

std::string companyText(const HostOptions &o)
{
    if (o.setCompany) {
        std::ostringstream s;
        s << *o.setCompany;
        return s.str();
    }
    if (!o.paramsFile.empty())
        return "a de DEFAULT COMPANY do arquivo de parâmetros";
    return o.company.empty() ? "0" : o.company;
}

// The archive's pages in the preview window, where they can be paged, zoomed
// and printed; the plug-in, a database and a password are not needed.
int showArchive(const std::string &path, int &argc, char **argv)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    const std::string name = r11::tools::visibleName(bytes).toStdString();
    if (withoutDisplay()) {
        std::cerr << "r11-host: não há tela para mostrar o arquivo de relatório " << name
                  << " (DISPLAY ou WAYLAND_DISPLAY)" << std::endl;
        return ArchiveFailed;
    }
    // A platform that cannot start (xcb without its display, a misspelt
    // name) would end the process in Qt's English words.
    const r11::frame::PlatformChoice platform = r11::frame::choosePlatform(false);
    if (platform.platform.isEmpty()) {
        std::cerr << "r11-host: não é possível mostrar o arquivo de relatório " << name << ": "
                  << platform.failure.toStdString() << std::endl;
        return ArchiveFailed;
    }
    qputenv("QT_QPA_PLATFORM", platform.platform.toLocal8Bit());
    QApplication app(argc, argv);
    r11::frame::installQtTranslations(&app);
    // The count is written from inside the window's set-up, where a failure is only noted.
    QString outputFailure;
    try {
        r11::preview::previewArchive(QFile::decodeName(bytes), nullptr, [&name, &outputFailure](int pages) {
            try {
                r11::tools::writeStandardOutput(QByteArray::fromStdString("Arquivo de relatório " + name + ": "
                    + std::to_string(pages) + (pages == 1 ? " página.\n" : " páginas.\n")));
            } catch (const r11::Error &e) {
                outputFailure = e.message();
            }
        });
    } catch (const r11::Error &e) {
        std::cerr << "r11-host: " << r11::tools::visibleText(e.message()).toStdString() << std::endl;
        return ArchiveFailed;
    }
    if (!outputFailure.isEmpty()) {
        std::cerr << "r11-host: " << outputFailure.toStdString() << std::endl;
        return OutputFailed;
    }
    return Ok;
}

} // namespace

int main(int argc, char **argv)
{
    r11::tools::guardProcess();
    // Also while the plug-in makes its own application object.
    r11::tools::quietRuntimeFolderWarning();
    if (const int code = r11::tools::answerVersion(argc, argv, "r11-host"); code >= 0)
        return code;
    HostOptions options;
    std::string text;
    std::string password;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &e) {
        return r11::tools::refuseCommandLine("r11-host", QString::fromStdString(e.what()));
    }
    try {
        if (options.help) {
            try {
                r11::tools::writeStandardOutput(usage());
                return Ok;
            } catch (const r11::Error &e) {
                std::cerr << "r11-host: " << e.message().toStdString() << std::endl;
                return OutputFailed;
            }
        }
        if (!options.openArchive.empty())
            return showArchive(options.openArchive, argc, argv);
        // This program waits until the last modeless window closes, and an
        // offscreen one nobody can close: refused before anything, as the
        // plug-in refuses a modal one.
        if (options.modeless && !options.sessionOnly && withoutDisplay()) {
            std::cerr << "r11-host: Não há tela neste processo (DISPLAY vazio): a janela do relatório não pode ser "
                         "aberta de forma não modal (--modeless). Abra-a numa sessão com tela, ou gere o relatório "
                         "com o r11-report."
                      << std::endl;
            return PluginFailed;
        }
        if (options.paramsFile.empty()) {
            password = readPassword();
            text = parameterText(options, password);
        } else {
            text = readFile(options.paramsFile);
        }
    } catch (const std::exception &e) {
        std::cerr << "r11-host: " << oneLine(e.what()) << std::endl;
        return BadUsage;
    }

    try {
        Plugin plugin(options.plugin.empty() ? defaultPlugin() : options.plugin);
        plugin.keepLoaded = options.keepLoaded;
        int code = Ok;
        try {
            plugin.dbSyncXE(0, 0, text.c_str());
            if (options.setCompany)
                plugin.setEmpresa(*options.setCompany);
            try {
                r11::tools::writeStandardOutput(QByteArray::fromStdString("Sessão configurada no servidor "
                    + (options.server.empty() ? "do arquivo" : options.server)
                    + "; empresa atual: " + companyText(options) + ".\n"));
            } catch (const r11::Error &e) {
                std::cerr << "r11-host: " << e.message().toStdString() << std::endl;
                code = OutputFailed;
            }
            if (code == Ok && !options.sessionOnly) {
                plugin.report(0, options.modeless ? 0 : 1);
                // A modeless window lives on in the event loop until the last one closes.
                if (options.modeless && QCoreApplication::instance())
                    QCoreApplication::exec();
            }
        } catch (const r11ph::Error &e) {
            std::cerr << "r11-host: " << oneLine(e.what()) << std::endl;
            code = PluginFailed;
        }
        plugin.libExit();
        return code;
    } catch (const std::exception &e) {
        std::cerr << "r11-host: " << oneLine(e.what()) << std::endl;
        return LoadFailed;
    }
}

// The plug-in loaded and unloaded many times in one host process, as a host
// that opens the report over and over does: dlopen, DBSyncXE, the export
// modeless, LibExit, dlclose. Built twice: a host that uses no Qt (like the
// suite), where Qt leaves with the plug-in, and a host with its own
// QApplication, where Qt stays loaded and whatever the plug-in leaves in it stays too.
// Resident memory is read after the first cycles, once the one-time costs
// (fonts, the platform plug-in, the loader's caches) are paid, and again at
// the end; growth beyond the limit means the plug-in leaves something behind.
//
// usage: soak_plugin PLUGIN PLANT_DB [CYCLES]   (passwords in R11_PASSWORD, R11_ROLE_PASSWORD)
#include "r11ph.h"

#ifdef R11_SOAK_HOST_APPLICATION
#include <QApplication>
#include <QPixmapCache>
#endif

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr int kWarmUpCycles = 10;
constexpr long kAllowedGrowthKb = 5 * 1024;

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

bool stillLoaded(const char *path)
{
    void *h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// A host with an event loop turns it between calls; one without has none.
void hostEventLoopTurn()
{
#ifdef R11_SOAK_HOST_APPLICATION
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#endif
}

template <typename F> F symbol(void *handle, const char *name)
{
    void *s = dlsym(handle, name);
    if (!s)
        throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(s);
}

void cycle(const char *plugin, const std::string &parameters)
{
    void *handle = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    try {
        symbol<R11PH_DBSyncXE>(handle, "DBSyncXE")(0, 0, parameters.c_str());
        symbol<R11PH_Ex_F_RCarcacasDesclassificadasPHV6>(handle, "Ex_F_RCarcacasDesclassificadasPHV6")(0, 0);
        hostEventLoopTurn();
        symbol<R11PH_LibExit>(handle, "LibExit")();
    } catch (...) {
        dlclose(handle);
        throw;
    }
    dlclose(handle);
    hostEventLoopTurn();
    if (stillLoaded(plugin))
        throw std::runtime_error("the plug-in stayed loaded after dlclose");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: soak_plugin PLUGIN PLANT_DB [CYCLES]\n");
        return 2;
    }
#ifdef R11_SOAK_HOST_APPLICATION
    QApplication application(argc, argv);
    // Qt's pixmap cache keeps up to 10 MB of the style's drawings, new ones for
    // every window: bounded, and not the plug-in's. Off, so that only what is
    // kept for good counts.
    QPixmapCache::setCacheLimit(0);
#endif
    const char *plugin = argv[1];
    const int cycles = argc > 3 ? std::atoi(argv[3]) : 200;
    const char *password = std::getenv("R11_PASSWORD");
    const std::string parameters = std::string("SERVER NAME=sqlite:") + argv[2]
        + "\r\nUSER NAME=demo\r\nPASSWORD=" + (password ? password : "") + "\r\nDEFAULT COMPANY=1\r\n";

    long afterWarmUp = -1;
    try {
        for (int i = 1; i <= cycles; ++i) {
            cycle(plugin, parameters);
            if (i == kWarmUpCycles)
                afterWarmUp = residentKb();
        }
    } catch (const r11ph::Error &e) {
        std::fprintf(stderr, "FAIL: the plug-in raised: %s\n", e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "FAIL: %s\n", e.what());
        return 1;
    }
    const long atEnd = residentKb();
    std::printf("VmRSS after %d cycles: %ld kB; after %d cycles: %ld kB; growth %ld kB (allowed %ld kB)\n",
        kWarmUpCycles, afterWarmUp, cycles, atEnd, atEnd - afterWarmUp, kAllowedGrowthKb);
    if (afterWarmUp < 0 || atEnd < 0) {
        std::fprintf(stderr, "FAIL: VmRSS not readable\n");
        return 1;
    }
    if (atEnd - afterWarmUp > kAllowedGrowthKb) {
        std::fprintf(stderr, "FAIL: resident memory grew by %ld kB over %d cycles\n", atEnd - afterWarmUp,
            cycles - kWarmUpCycles);
        return 1;
    }
    return 0;
}

// A host that catches the library's failures, as the suite does: it connects,
// opens the report window modally when asked, calls LibExit and unloads the
// library. Each failed call leaves its message on standard error, one line;
// the host goes on to the next call and ends with status 0 and "fim".
//
// usage: catchinghost PLUGIN SERVER USER [report]
// (the password in R11_PASSWORD, the role's in R11_ROLE_PASSWORD)
#include "support/chost.h"

#include <cstring>
#include <functional>

namespace {

void call(const std::function<void()> &work)
{
    try {
        work();
    } catch (const r11ph::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: catchinghost PLUGIN SERVER USER [report]\n");
        return 2;
    }
    R11Exports lib;
    char text[4096];
    int failed = r11LoadExports(argv[1], &lib);
    if (!failed)
        failed = r11ParameterText(text, sizeof text, argv[2], argv[3]);
    if (failed)
        return failed;
    call([&] { lib.dbSyncXE(0, 0, text); });
    if (argc > 4 && std::strcmp(argv[4], "report") == 0)
        call([&] { lib.report(0, 1); });
    call([&] { lib.libExit(); });
    dlclose(lib.library);
    std::printf("fim\n");
    return 0;
}

// A host that catches the library's failures, as the suite does: it connects,
// opens the report window modally when asked, calls LibExit and unloads the
// library. Each failed call leaves its message on standard error, one line;
// the host goes on to the next call and ends with status 0 and "fim".
//
// usage: catchinghost PLUGIN SERVER USER [report] [pad=LINE*COUNT]
// (the password in R11_PASSWORD, the role's in R11_ROLE_PASSWORD); pad= adds
// COUNT copies of LINE ("\n" a line end) after the four parameter lines.
#include "support/chost.h"

#include <functional>
#include <string>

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
    char lines[4096];
    int failed = r11LoadExports(argv[1], &lib);
    if (!failed)
        failed = r11ParameterText(lines, sizeof lines, argv[2], argv[3]);
    if (failed)
        return failed;
    std::string text = lines;
    bool report = false;
    for (int i = 4; i < argc; ++i) {
        const std::string step = argv[i];
        const std::size_t times = step.rfind('*');
        if (step == "report")
            report = true;
        else if (step.rfind("pad=", 0) == 0 && times != std::string::npos) {
            const std::string written = step.substr(4, times - 4);
            const std::string line = written == "\\n" ? std::string("\n") : written;
            for (unsigned long n = std::stoul(step.substr(times + 1)); n > 0; --n)
                text += line;
        }
    }
    call([&] { lib.dbSyncXE(0, 0, text.c_str()); });
    if (report)
        call([&] { lib.report(0, 1); });
    call([&] { lib.libExit(); });
    dlclose(lib.library);
    std::printf("fim\n");
    return 0;
}

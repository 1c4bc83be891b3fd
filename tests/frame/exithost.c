/* A plain C host that ends as real hosts do: it connects, maybe opens the
 * report window modelessly, maybe calls LibExit, maybe unloads the library,
 * and returns from main. Whatever the library still holds is then released
 * by the process's exit, which must end with status 0.
 *
 * usage: exithost PLUGIN SERVER USER [window] [libexit] [unload]
 * (the password in R11_PASSWORD, the role's in R11_ROLE_PASSWORD) */
#include "support/chost.h"

#include <string.h>

static int asked(int argc, char **argv, const char *step)
{
    for (int i = 4; i < argc; ++i)
        if (strcmp(argv[i], step) == 0)
            return 1;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: exithost PLUGIN SERVER USER [window] [libexit] [unload]\n");
        return 2;
    }
    struct R11Exports lib;
    char text[4096];
    int failed = r11LoadExports(argv[1], &lib);
    if (!failed)
        failed = r11ParameterText(text, sizeof text, argv[2], argv[3]);
    if (failed)
        return failed;
    /* A C host cannot catch the library's exceptions: a failing call ends the
     * process abnormally, which the test sees. */
    lib.dbSyncXE(0, 0, text);
    if (asked(argc, argv, "window"))
        lib.report(0, 0);
    if (asked(argc, argv, "libexit"))
        lib.libExit();
    if (asked(argc, argv, "unload"))
        dlclose(lib.library);
    printf("fim\n");
    return 0;
}

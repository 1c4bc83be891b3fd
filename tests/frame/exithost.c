/* A plain C host that ends as real hosts do: it connects, maybe opens the
 * report window modelessly, maybe calls LibExit, maybe unloads the library,
 * and returns from main. Whatever the library still holds is then released
 * by the process's exit, which must end with status 0.
 *
 * usage: exithost PLUGIN SERVER USER [window] [libexit] [unload]
 * (the password in R11_PASSWORD, the role's in R11_ROLE_PASSWORD) */
#include "r11ph.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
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
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    R11PH_DBSyncXE dbSyncXE = (R11PH_DBSyncXE)dlsym(lib, "DBSyncXE");
    R11PH_Ex_F_RCarcacasDesclassificadasPHV6 report
        = (R11PH_Ex_F_RCarcacasDesclassificadasPHV6)dlsym(lib, "Ex_F_RCarcacasDesclassificadasPHV6");
    R11PH_LibExit libExit = (R11PH_LibExit)dlsym(lib, "LibExit");
    if (!dbSyncXE || !report || !libExit) {
        fprintf(stderr, "the library lacks an export\n");
        return 3;
    }
    const char *password = getenv("R11_PASSWORD");
    char text[4096];
    if (snprintf(text, sizeof text, "SERVER NAME=%s\r\nUSER NAME=%s\r\nPASSWORD=%s\r\nDEFAULT COMPANY=1\r\n", argv[2],
            argv[3], password ? password : "")
        >= (int)sizeof text) {
        fprintf(stderr, "the parameter text is too long\n");
        return 2;
    }
    /* A C host cannot catch the library's exceptions: a failing call ends the
     * process abnormally, which the test sees. */
    dbSyncXE(0, 0, text);
    if (asked(argc, argv, "window"))
        report(0, 0);
    if (asked(argc, argv, "libexit"))
        libExit();
    if (asked(argc, argv, "unload"))
        dlclose(lib);
    printf("fim\n");
    return 0;
}

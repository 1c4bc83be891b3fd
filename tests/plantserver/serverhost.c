/* A plain C host whose session the server ends between two calls: it
 * connects, says "conectado" and waits for a line on standard input (the
 * test terminates the session meanwhile), then sets the company, says "fim"
 * and ends. A call that fails ends the process abnormally.
 *
 * usage: serverhost PLUGIN SERVER USER COMPANY
 * (the password in R11_PASSWORD, the role's in R11_ROLE_PASSWORD) */
#include "r11ph.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: serverhost PLUGIN SERVER USER COMPANY\n");
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    R11PH_DBSyncXE dbSyncXE = (R11PH_DBSyncXE)dlsym(lib, "DBSyncXE");
    R11PH_SetEmpresa setEmpresa = (R11PH_SetEmpresa)dlsym(lib, "SetEmpresa");
    R11PH_LibExit libExit = (R11PH_LibExit)dlsym(lib, "LibExit");
    if (!dbSyncXE || !setEmpresa || !libExit) {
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
    dbSyncXE(0, 0, text);
    printf("conectado\n");
    fflush(stdout);
    char line[64];
    if (!fgets(line, sizeof line, stdin))
        return 4;
    setEmpresa(atof(argv[4]));
    libExit();
    printf("fim\n");
    return 0;
}

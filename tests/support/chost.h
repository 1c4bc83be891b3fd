/* What the plain C test hosts share: the plug-in loaded by path with its four
 * exports found by name, and the host's parameter text (the password from
 * R11_PASSWORD, company 1). Each returns the host's exit code on failure
 * (3: no library or export, 2: a text too long), having said why on stderr;
 * 0 when done. */
#ifndef R11_TEST_CHOST_H
#define R11_TEST_CHOST_H

#include "r11ph.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

struct R11Exports {
    void *library;
    R11PH_DBSyncXE dbSyncXE;
    R11PH_SetEmpresa setEmpresa;
    R11PH_Ex_F_RCarcacasDesclassificadasPHV6 report;
    R11PH_LibExit libExit;
};

static int r11LoadExports(const char *path, struct R11Exports *exports)
{
#ifdef R11_SANITIZED
    /* LeakSanitizer counts as lost a block that an unloaded library's static
       data held (a Qt library's, when the plug-in failed before it made an
       application): under it the plug-in stays mapped after dlclose. */
    exports->library = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#else
    exports->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    if (!exports->library) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    exports->dbSyncXE = (R11PH_DBSyncXE)dlsym(exports->library, "DBSyncXE");
    exports->setEmpresa = (R11PH_SetEmpresa)dlsym(exports->library, "SetEmpresa");
    exports->report = (R11PH_Ex_F_RCarcacasDesclassificadasPHV6)dlsym(
        exports->library, "Ex_F_RCarcacasDesclassificadasPHV6");
    exports->libExit = (R11PH_LibExit)dlsym(exports->library, "LibExit");
    if (!exports->dbSyncXE || !exports->setEmpresa || !exports->report || !exports->libExit) {
        fprintf(stderr, "the library lacks an export\n");
        return 3;
    }
    return 0;
}

static int r11ParameterText(char *text, size_t size, const char *server, const char *user)
{
    const char *password = getenv("R11_PASSWORD");
    if (snprintf(text, size, "SERVER NAME=%s\r\nUSER NAME=%s\r\nPASSWORD=%s\r\nDEFAULT COMPANY=1\r\n", server, user,
            password ? password : "")
        >= (int)size) {
        fprintf(stderr, "the parameter text is too long\n");
        return 2;
    }
    return 0;
}

#endif

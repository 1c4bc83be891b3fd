/* Built with README's CMake sample (check_readme_host.sh): the header's
 * declarations link against the installed library, and the path the sample
 * gives for dlopen (R11PH_PLUGIN) is the very library this program has
 * loaded, with the four functions under their names. Prints that path. */
#include "r11ph.h"

#include <dlfcn.h>
#include <stdio.h>

int main(void)
{
    static const struct {
        const char *name;
        void (*linked)(void);
    } exports[] = {
        {"DBSyncXE", (void (*)(void))DBSyncXE},
        {"SetEmpresa", (void (*)(void))SetEmpresa},
        {"Ex_F_RCarcacasDesclassificadasPHV6", (void (*)(void))Ex_F_RCarcacasDesclassificadasPHV6},
        {"LibExit", (void (*)(void))LibExit},
    };
    void *lib = dlopen(R11PH_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) {
        fprintf(stderr, "%s is not the library this program linked: %s\n", R11PH_PLUGIN, dlerror());
        return 1;
    }
    int failed = 0;
    for (size_t i = 0; i < sizeof exports / sizeof exports[0]; ++i) {
        void *found = dlsym(lib, exports[i].name);
        if (!found || found != (void *)exports[i].linked) {
            fprintf(stderr, "%s: dlsym and the link disagree\n", exports[i].name);
            failed = 1;
        }
    }
    dlclose(lib);
    if (!failed)
        printf("%s\n", R11PH_PLUGIN);
    return failed;
}

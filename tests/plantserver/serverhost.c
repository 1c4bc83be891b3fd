/* A plain C host whose session the server ends between two calls: it
 * connects, says "conectado" and waits for a line on standard input (the
 * test terminates the session meanwhile), then sets the company, says "fim"
 * and ends. A call that fails ends the process abnormally.
 *
 * usage: serverhost PLUGIN SERVER USER COMPANY
 * (the password in R11_PASSWORD, the role's in R11_ROLE_PASSWORD) */
#include "support/chost.h"

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: serverhost PLUGIN SERVER USER COMPANY\n");
        return 2;
    }
    struct R11Exports lib;
    char text[4096];
    int failed = r11LoadExports(argv[1], &lib);
    if (!failed)
        failed = r11ParameterText(text, sizeof text, argv[2], argv[3]);
    if (failed)
        return failed;
    lib.dbSyncXE(0, 0, text);
    printf("conectado\n");
    fflush(stdout);
    char line[64];
    if (!fgets(line, sizeof line, stdin))
        return 4;
    lib.setEmpresa(atof(argv[4]));
    lib.libExit();
    printf("fim\n");
    return 0;
}

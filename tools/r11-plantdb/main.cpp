// r11-plantdb: creates an embedded plant database with demo data, runs one
// production-dialect statement against one, and administers its accounts.
#include "admincommand.h"
#include "base/errors.h"
#include "createcommand.h"
#include "programversion.h"
#include "querycommand.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

const char kUsage[] =
    "Uso: r11-plantdb create ARQUIVO [--carcasses N] [--days D] [--lines L] [--ph-rate P] [--seed S] "
    "[--first-day dd/mm/aaaa] [--clock-offset-seconds X]\n"
    "     r11-plantdb query ARQUIVO --user USUARIO [--company N] [--param NOME=VALOR]... \"<comando>\"\n"
    "     r11-plantdb --help | --version\n";

QString usage() { return QString::fromUtf8(kUsage).trimmed() + r11::tools::adminUsage(); }

} // namespace

int main(int argc, char **argv)
{
    if (const int code = r11::tools::answerVersion(argc, argv, "r11-plantdb"); code >= 0)
        return code;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h"))
        return std::fputs((usage() + QLatin1Char('\n')).toLocal8Bit().constData(), stdout) >= 0 && std::fflush(stdout) == 0
                   ? 0
                   : 1;
    try {
        if (command == QLatin1String("create"))
            r11::tools::createCommand(args);
        else if (command == QLatin1String("query"))
            r11::tools::queryCommand(args);
        else if (r11::tools::isAdminCommand(command))
            r11::tools::adminCommand(command, args);
        else
            throw r11::Error(usage());
    } catch (const r11::Error &e) {
        fprintf(stderr, "r11-plantdb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception &e) {
        fprintf(stderr, "r11-plantdb: %s\n", e.what());
        return 1;
    }
    return 0;
}

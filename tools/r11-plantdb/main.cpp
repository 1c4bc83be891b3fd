// r11-plantdb: creates an embedded plant database with demo data, and runs
// one production-dialect statement against one.
#include "base/errors.h"
#include "createcommand.h"
#include "querycommand.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    try {
        if (command == QLatin1String("create"))
            r11::tools::createCommand(args);
        else if (command == QLatin1String("query"))
            r11::tools::queryCommand(args);
        else
            throw r11::Error(QStringLiteral(
                "Uso: r11-plantdb create ARQUIVO [--carcasses N] [--days D] [--lines L] [--ph-rate P] [--seed S] "
                "[--first-day dd/mm/aaaa] [--clock-offset-seconds X]\n"
                "     r11-plantdb query ARQUIVO --user USUARIO [--company N] [--param NOME=VALOR]... \"<comando>\""));
    } catch (const r11::Error &e) {
        fprintf(stderr, "r11-plantdb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception &e) {
        fprintf(stderr, "r11-plantdb: %s\n", e.what());
        return 1;
    }
    return 0;
}

// r11-plantdb: creates an embedded plant database with demo data, runs one
// production-dialect statement against one, and administers its accounts.
#include "admincommand.h"
#include "base/errors.h"
#include "common/arguments.h"
#include "common/outputfiles.h"
#include "common/processguard.h"
#include "common/qtmessages.h"
#include "common/visibletext.h"
#include "createcommand.h"
#include "programversion.h"
#include "querycommand.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// The text stops without a line break because usage() appends the administration commands directly
// to it.
const char *const kUsage
    = "uso: r11-plantdb create ARQUIVO|ENDERECO [--carcasses N] [--days D] [--lines L] [--ph-rate P] [--seed S]\n"
      "                        [--first-day dd/mm/aaaa] [--clock-offset-seconds X]\n"
      "     r11-plantdb query ARQUIVO|ENDERECO --user USUARIO [--company N] [--param NOME=VALOR]... [--time-limit S]\n"
      "                       \"<comando>\"\n"
      "     r11-plantdb --help | --version";

// Printed after the administration commands, so it is a literal of its own. The 60 seconds repeat
// kDefaultTimeLimitSeconds in querycommand.cpp: a new default there has to be written here too.
const char *const kNotes
    = "create faz N carcaças (--carcasses) e mais 3 por linha e dia que o relatório deixa de fora (uma sem\n"
      "tipificação e duas de uma fazenda sem CEP), para que cada dia mostre o que o relatório exclui.\n"
      "create nunca substitui um arquivo que existe; ARQUIVO pode ser - (a saída padrão), um dispositivo\n"
      "ou um FIFO, que recebem o banco pronto. Cada opção vale uma vez só (--param, uma vez por nome).\n"
      "query interrompe o comando que passar de S segundos (60 se não informado); um valor de mais de\n"
      "4 MiB num comando é recusado. Uma alteração de usuários espera até 30 s pelas sessões que leem o\n"
      "arquivo, e uma sessão até 45 s por uma alteração; depois disso, cada uma diz o que está ocupado.\n"
      "Nas mensagens, um caractere de controle aparece como \\t, \\n, \\r ou \\xHH.\n"
      "ENDERECO: um servidor PostgreSQL, postgresql://[USUARIO@][HOST][:PORTA]/BANCO[?host=PASTA&...], em vez\n"
      "de ARQUIVO em create, query e na administração. create e a administração conectam como o USUARIO do\n"
      "endereço (senha de PGPASSWORD ou ~/.pgpass) e fazem tudo numa transação; create recusa um banco que já\n"
      "tem a planta e --clock-offset-seconds (o relógio é o do servidor). Os usuários são papéis do servidor\n"
      "que têm TALVEX_USER; query roda como o usuário, com o limite de tempo imposto pelo servidor.\n";

QString usage()
{
    // Both literals hold UTF-8 bytes, accents included, hence fromUtf8. kNotes already ends in a
    // line break, so nothing is added after it.
    return QString::fromUtf8(kUsage) + r11::tools::adminUsage() + QLatin1Char('\n') + QString::fromUtf8(kNotes);
}

} // namespace

// Takes the first argument as the command and passes it the rest. Commands report failure by
// throwing, and the handlers below turn each kind of exception into a message and an exit code.
int main(int argc, char **argv)
{
    r11::tools::guardProcess();
    r11::tools::keepOnlyOwnMessages();
    // A negative code lets the run go on; 0 or more ends it here, before a QCoreApplication
    // exists.
    if (const int code = r11::tools::answerVersion(argc, argv, "r11-plantdb"); code >= 0)
        return code;
    QCoreApplication app(argc, argv);
    QList<QByteArray> args = r11::tools::rawArguments(argc, argv);
    // takeFirst() also removes the command from `args`, so `query a.db --user X` leaves three
    // arguments for queryCommand.
    const QByteArray command = args.isEmpty() ? QByteArray() : args.takeFirst();
    try {
        if (command == "create") {
            r11::tools::createCommand(args);
        } else if (command == "query") {
            r11::tools::queryCommand(args);
        } else if (r11::tools::isAdminCommand(QString::fromUtf8(command))) {
            // Administration takes text where create and query take the raw bytes, so every
            // argument is converted first; one that textArgument refuses by throwing stops the
            // command before it starts.
            QStringList words;
            for (const QByteArray &a : args)
                words << r11::tools::textArgument(a, QStringLiteral("argumento"));
            r11::tools::adminCommand(QString::fromUtf8(command), words);
        } else if (command == "--help" || command == "-h") {
            r11::tools::writeStandardOutput(usage().toUtf8());
        } else if (command.isEmpty()) {
            // Reached without arguments and also with an empty first one (""). The same text as
            // for --help goes to standard error, and the exit code is kUsageExitCode instead of 0.
            std::fputs(usage().toUtf8().constData(), stderr);
            return r11::tools::kUsageExitCode;
        } else if (command.startsWith("-")) {
            // Tested after --help and -h, which also begin with a dash: `-x` is reported as an
            // unknown option, `foo` below as an unknown command.
            throw r11::tools::unknownOption(r11::tools::textArgument(command, QStringLiteral("opção")));
        } else {
            throw r11::tools::UsageError(QStringLiteral("comando desconhecido: %1")
                                             .arg(r11::tools::textArgument(command, QStringLiteral("comando"))));
        }
    } catch (const r11::tools::UsageError &e) {
        // Handlers are tried from top to bottom, so this one has to stay ahead of any that would
        // also match a UsageError.
        return r11::tools::refuseCommandLine("r11-plantdb", e.message());
    } catch (const r11::Error &e) {
        r11::tools::printFailure("r11-plantdb", e.message());
        return 1;
    } catch (const std::exception &e) {
        // what() is a plain byte string, read here in the locale's encoding; r11::Error carries a
        // QString and needs no conversion.
        r11::tools::printFailure("r11-plantdb", QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return 0;
}

/*
 * Turns the argument list into options, and the options with a password into the plug-in's
 * parameter text. Parsing reads the arguments one by one, then checks how they combine, leaving
 * early for help and for an archive. The password arrives only after parsing, so its line ends are
 * checked when the text is built, while those of the other values are checked at the end of
 * parsing.
 */
#include "hostoptions.h"

#include "common/arguments.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace r11::host {

namespace {

bool hasLineEnd(const std::string &s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

// A finite number in the C notation; "nan" and "inf" are no company codes.
double companyCode(const std::string &option, const std::string &text)
{
    char *end = nullptr;
    const double code = std::strtod(text.c_str(), &end);
    // For "12x" strtod stops at the 'x', so `*end` is not the terminator. An empty text would pass
    // that test with the value 0, hence its own check; "1e999" overflows to infinity and is
    // refused as not finite.
    if (text.empty() || *end != '\0' || !std::isfinite(code))
        throw std::invalid_argument(option + " espera um número: " + text);
    return code;
}

} // namespace

const char *usage()
{
    // Static, so that the pointer returned stays valid after the call.
    static const std::string text
        = std::string("uso: r11-host [--plugin ARQUIVO] (--server SERVIDOR --user USUARIO [--company N] | "
                      "--params-file ARQUIVO)\n"
                      "              [--set-company N] [--modeless] [--session-only] [--keep-loaded]\n"
                      "     r11-host --open-raf ARQUIVO\n"
                      "     r11-host --help | --version\n")
        + r11::tools::kServerNameHelp
        + "A senha vem da variável R11_PASSWORD ou é pedida sem eco; nunca da linha de comando.\n"
          "--keep-loaded: depois de LibExit a biblioteca não é descarregada (sem dlclose) e fica até o fim do\n"
          "processo, como fazem os hospedeiros que nunca a descarregam.\n"
          "O arquivo de parâmetros é um arquivo comum de até 64 KiB. Cada opção vale uma vez só.\n"
          "--open-raf: mostra um arquivo de relatório (.raf) na janela de visualização, sem biblioteca,\n"
          "sem banco de dados e sem senha; um arquivo recusado termina com código 5.\n";
    return text.c_str();
}

HostOptions parseOptions(const std::vector<std::string> &args)
{
    HostOptions o;
    std::set<std::string> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Tested before the unknown option case, whose message is built from the argument: the
        // text after "--password=" must not be repeated there.
        if (a == "--password" || a.rfind("--password=", 0) == 0)
            // Anything on a command line can be read by every user of the machine.
            throw std::invalid_argument("a senha não é aceita na linha de comando; use R11_PASSWORD");
        // A second one would silently win over the first.
        if (a.rfind("--", 0) == 0 && !seen.insert(a).second)
            throw std::invalid_argument(a + " foi informada mais de uma vez; informe-a uma vez só");
        // Moves `i` past the value, so the loop never takes it for an option: in `--user --server`
        // the user is "--server". `a` refers to the element in `args`, not to the index, and still
        // names the option afterwards.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw std::invalid_argument("falta o valor de " + a);
            return args[++i];
        };
        if (a == "--plugin")
            o.plugin = value();
        else if (a == "--server")
            o.server = value();
        else if (a == "--user")
            o.user = value();
        else if (a == "--company") {
            // Kept as typed, and converted only to check it: "007" reaches the parameter text as
            // "007".
            o.company = value();
            companyCode(a, o.company);
        } else if (a == "--params-file")
            o.paramsFile = value();
        else if (a == "--set-company")
            o.setCompany = companyCode(a, value());
        else if (a == "--modeless")
            o.modeless = true;
        else if (a == "--session-only")
            o.sessionOnly = true;
        else if (a == "--keep-loaded")
            o.keepLoaded = true;
        else if (a == "--open-raf") {
            // An empty name has to be refused here, because an empty `openArchive` later means
            // that no archive was asked for.
            o.openArchive = value();
            if (o.openArchive.empty())
                throw std::invalid_argument("--open-raf: informe um arquivo");
        } else if (a == "--help" || a == "-h")
            o.help = true;
        else
            throw std::invalid_argument(r11::tools::unknownOption(QString::fromStdString(a)).what());
    }
    // Help needs no server or user, but the loop has already run to its end, so a bad option
    // before or after it is still refused.
    if (o.help)
        return o;
    // `seen` contains `--open-raf` itself, so a size of 2 means that some other option came with
    // it.
    if (!o.openArchive.empty()) {
        // The archive holds the pages: nothing of a session applies to it.
        if (seen.size() > 1)
            throw std::invalid_argument("--open-raf não se combina com outras opções");
        return o;
    }
    // The file takes the place of the three values that make up the parameter text;
    // `--set-company` is not among them and may go with either form.
    if (!o.paramsFile.empty()) {
        if (!o.server.empty() || !o.user.empty() || !o.company.empty())
            throw std::invalid_argument("--params-file não se combina com --server, --user ou --company");
    } else if (o.server.empty() || o.user.empty()) {
        throw std::invalid_argument("informe --server e --user, ou --params-file");
    }
    // A line end inside a value would add a parameter line of its own.
    if (hasLineEnd(o.server) || hasLineEnd(o.user) || hasLineEnd(o.company))
        throw std::invalid_argument("servidor, usuário e empresa não podem conter quebras de linha");
    return o;
}

std::string parameterText(const HostOptions &o, const std::string &password)
{
    if (hasLineEnd(password))
        throw std::invalid_argument("a senha não pode conter quebras de linha");
    // An empty password still gets its line, while an empty company leaves its line out.
    std::string text = "SERVER NAME=" + o.server + "\r\nUSER NAME=" + o.user + "\r\nPASSWORD=" + password + "\r\n";
    if (!o.company.empty())
        text += "DEFAULT COMPANY=" + o.company + "\r\n";
    return text;
}

} // namespace r11::host

#include "password.h"

#include "base/errors.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace r11::tools {

namespace {

bool readLine(std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return c != EOF || !line.empty();
}

} // namespace

QString readPassword(const QString &user)
{
    if (qEnvironmentVariableIsSet("R11_PASSWORD"))
        return qEnvironmentVariable("R11_PASSWORD");

    std::string line;
    bool got = false;
    if (isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "Senha de %s: ", qPrintable(user));
        std::fflush(stderr);
        termios saved{};
        const bool canHide = tcgetattr(STDIN_FILENO, &saved) == 0;
        if (canHide) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
        got = readLine(line);
        if (canHide)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    } else {
        got = readLine(line);
    }
    if (!got)
        throw Error(QStringLiteral("senha não informada (defina R11_PASSWORD ou digite-a)"));
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

} // namespace r11::tools

#pragma once
// Command lines as the system hands them over. A file name on Linux is bytes
// and need not be UTF-8, so names stay bytes; text options are checked to be
// text. Every option may be given once: a second one is refused rather than
// silently winning. Numbers are finite: "nan" and "inf" are no numbers here.
// The three programs refuse a command line alike: one line that names what
// is wrong and points to --help, and exit code 2.
#include "base/errors.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace r11::tools {

// Exit code of a refused command line, in every program.
constexpr int kUsageExitCode = 2;

// A command line the program does not understand: an unknown option or
// command, or too few or too many arguments.
class UsageError : public Error {
public:
    using Error::Error;
};

// "opção desconhecida: <name>", in the same words in every program.
UsageError unknownOption(const QString &name);

// Prints "<program>: <message> (--help mostra o uso)" on standard error and
// returns kUsageExitCode.
int refuseCommandLine(const char *program, const QString &message);

// What --help of r11-report and r11-host says of SERVIDOR.
extern const char *const kServerNameHelp;

// argv without the program name.
QList<QByteArray> rawArguments(int argc, char **argv);

// The argument as text; throws r11::Error naming `what` when it is not UTF-8.
QString textArgument(const QByteArray &bytes, const QString &what);

// A number in the C locale's notation ("12", "-3.5"); throws r11::Error with
// "<option>: '<text>' <problem>" when it is not a finite number.
double finiteNumber(const QString &option, const QString &text, const QString &problem);

// Refuses an option seen before.
class OnceOnly {
public:
    void check(const QString &option);

private:
    QSet<QString> seen_;
};

} // namespace r11::tools

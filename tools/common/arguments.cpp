/*
 * Turns the raw argv into byte strings, and these into checked text and finite numbers. A value
 * that fails its check throws r11::Error naming its option or argument, while refuseCommandLine()
 * only prints and returns the exit code, which the caller must pass on.
 */
#include "arguments.h"

#include "base/errors.h"
#include "visibletext.h"

#include <QLocale>
#include <cmath>

namespace r11::tools {

const char *const kServerNameHelp
    = "SERVIDOR: sqlite:ARQUIVO é o banco de dados de planta embutido, um arquivo que já existe;\n"
      "postgresql://[HOST][:PORTA]/BANCO[?host=PASTA&sslmode=...] é um servidor PostgreSQL com a planta\n"
      "(sem senha no endereço: ela vem de R11_PASSWORD, como a do banco embutido);\n"
      "qualquer outro nome é o identificador de conexão do servidor de produção (driver QOCI do Qt).\n";

UsageError unknownOption(const QString &name)
{
    return UsageError(QStringLiteral("opção desconhecida: %1").arg(name));
}

int refuseCommandLine(const char *program, const QString &message)
{
    printFailure(program, message + QStringLiteral(" (--help mostra o uso)"));
    return kUsageExitCode;
}

QList<QByteArray> rawArguments(int argc, char **argv)
{
    QList<QByteArray> out;
    for (int i = 1; i < argc; ++i)
        out << QByteArray(argv[i]);
    return out;
}

QString textArgument(const QByteArray &bytes, const QString &what)
{
    // Checked before decoding: fromUtf8() would quietly put replacement characters for invalid
    // bytes.
    if (!isUtf8(bytes))
        throw Error(QStringLiteral("%1: '%2' não é texto UTF-8 válido").arg(what, visibleName(bytes)));
    return QString::fromUtf8(bytes);
}

double finiteNumber(const QString &option, const QString &text, const QString &problem)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        throw Error(QStringLiteral("%1: '%2' %3").arg(option, text, problem));
    return value;
}

void OnceOnly::check(const QString &option)
{
    // Names are compared exactly: two spellings of one option count as two unless the caller
    // passes one name for both.
    if (seen_.contains(option))
        throw Error(QStringLiteral("%1 foi informada mais de uma vez; informe-a uma vez só").arg(option));
    seen_.insert(option);
}

} // namespace r11::tools

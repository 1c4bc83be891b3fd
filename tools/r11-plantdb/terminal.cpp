/*
 * Takes a password from the environment or the terminal and passes either through secretText()
 * with a label naming its source.
 */
#include "terminal.h"

#include "base/secrets.h"
#include "common/secretinput.h"

#include <unistd.h>

namespace r11::tools {

std::optional<QString> secretFrom(const char *variable, const QString &prompt)
{
    // A variable set to nothing still counts as set: no prompt follows.
    if (qEnvironmentVariableIsSet(variable))
        return secretText(qgetenv(variable), QStringLiteral("A senha em %1").arg(QLatin1String(variable)));
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    // A missing line becomes an empty secret; nullopt is left to mean no terminal.
    const std::optional<QByteArray> line = readSecretLine(prompt);
    return secretText(line.value_or(QByteArray()), QStringLiteral("A senha digitada"));
}

} // namespace r11::tools

#include "terminal.h"

#include "common/secretinput.h"

#include <unistd.h>

namespace r11::tools {

std::optional<QString> secretFrom(const char *variable, const QString &prompt)
{
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    const std::optional<QByteArray> line = readSecretLine(prompt);
    return QString::fromLocal8Bit(line.value_or(QByteArray()));
}

} // namespace r11::tools

#include "password.h"

#include "base/errors.h"
#include "common/secretinput.h"

namespace r11::tools {

QString readPassword(const QString &user)
{
    if (qEnvironmentVariableIsSet("R11_PASSWORD"))
        return qEnvironmentVariable("R11_PASSWORD");
    const std::optional<QByteArray> line = readSecretLine(QStringLiteral("Senha de %1: ").arg(user));
    if (!line)
        throw Error(QStringLiteral("senha não informada (defina R11_PASSWORD ou digite-a)"));
    return QString::fromLocal8Bit(*line);
}

} // namespace r11::tools

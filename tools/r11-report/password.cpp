/*
 * Gets the password from R11_PASSWORD, or else from one line of input; both pass through
 * secretText. A variable set to nothing still counts as set, so no prompt follows.
 */
#include "password.h"

#include "base/errors.h"
#include "base/secrets.h"
#include "common/secretinput.h"

namespace r11::tools {

QString readPassword(const QString &user)
{
    if (qEnvironmentVariableIsSet("R11_PASSWORD"))
        return secretText(qgetenv("R11_PASSWORD"), QStringLiteral("A senha em R11_PASSWORD"));
    const std::optional<QByteArray> line = readSecretLine(QStringLiteral("Senha de %1: ").arg(user));
    if (!line)
        throw Error(QStringLiteral("senha não informada (defina R11_PASSWORD ou digite-a)"));
    return secretText(*line, QStringLiteral("A senha digitada"));
}

} // namespace r11::tools

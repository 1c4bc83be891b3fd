#include "settings.h"

#include "base/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace r11::session {

QString rolePasswordFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/r11ph/role-password");
}

std::optional<QString> rolePassword()
{
    if (qEnvironmentVariableIsSet("R11_ROLE_PASSWORD"))
        return qEnvironmentVariable("R11_ROLE_PASSWORD");
    const QString path = rolePasswordFilePath();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (file.permissions() & others)
        throw Error(QStringLiteral("O arquivo da senha do papel (%1) pode ser lido por outros usuários; "
                                   "restrinja-o ao dono (chmod 600).").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler o arquivo da senha do papel (%1).").arg(path));
    QString value = QString::fromUtf8(file.readAll());
    while (value.endsWith(QLatin1Char('\n')) || value.endsWith(QLatin1Char('\r')))
        value.chop(1);
    return value;
}

} // namespace r11::session

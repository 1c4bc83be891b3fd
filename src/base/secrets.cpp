#include "secrets.h"

namespace r11 {

QString withoutSecrets(const QString &message, const QStringList &secrets, const QString &instead)
{
    for (const QString &secret : secrets)
        if (!secret.isEmpty() && message.contains(secret, Qt::CaseInsensitive))
            return instead;
    return message;
}

} // namespace r11

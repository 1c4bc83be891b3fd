#include "settings.h"

#include "base/errors.h"
#include "base/secrets.h"
#include "base/smallfile.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace r11::session {

QString rolePasswordFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/r11ph/role-password");
}

namespace {

// A password is a short line; anything far larger is not the setting.
constexpr qint64 kRolePasswordFileLimit = 4096;

// What the mode lets others do, e.g. "o grupo pode alterá-lo" for 620.
QString whatOthersMay(mode_t mode)
{
    QStringList who;
    auto add = [&](mode_t readBit, mode_t writeBit, const QString &name) {
        if ((mode & readBit) && (mode & writeBit))
            who << QStringLiteral("%1 pode lê-lo e alterá-lo").arg(name);
        else if (mode & readBit)
            who << QStringLiteral("%1 pode lê-lo").arg(name);
        else if (mode & writeBit)
            who << QStringLiteral("%1 pode alterá-lo").arg(name);
    };
    add(S_IRGRP, S_IWGRP, QStringLiteral("o grupo"));
    add(S_IROTH, S_IWOTH, QStringLiteral("qualquer usuário"));
    return who.join(QStringLiteral(" e "));
}

} // namespace

std::optional<QString> rolePassword()
{
    if (qEnvironmentVariableIsSet("R11_ROLE_PASSWORD"))
        return secretText(qgetenv("R11_ROLE_PASSWORD"), QStringLiteral("A senha do papel em R11_ROLE_PASSWORD"));
    const QString path = rolePasswordFilePath();
    // Only a small regular file is read: a FIFO would wait for ever, a device never end.
    const std::optional<SmallFile> file = readSmallFile(
        QFile::encodeName(path), kRolePasswordFileLimit, QStringLiteral("O arquivo da senha do papel"), path);
    if (!file)
        return std::nullopt;
    // Read from the file opened, so the mode checked is the mode of what was read.
    if (file->mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))
        throw Error(QStringLiteral("O arquivo da senha do papel (%1) tem o modo %2: %3; "
                                   "restrinja-o ao dono (chmod 600).")
                        .arg(path, QString::number(file->mode & 0777, 8), whatOthersMay(file->mode)));
    QString value = secretText(file->content, QStringLiteral("A senha do papel no arquivo %1").arg(path));
    while (value.endsWith(QLatin1Char('\n')) || value.endsWith(QLatin1Char('\r')))
        value.chop(1);
    return value;
}

} // namespace r11::session

#pragma once
// The file owner's administration of a plant database: users, the companies
// each may see, passwords and the role's password. Whoever cannot write the
// file (and its folder) cannot administer it; the tools give plant users no
// other way to change these.
#include <QString>
#include <QStringList>

namespace r11::tools {

bool isAdminCommand(const QString &command);
// Throws r11::Error on bad input or refusal; nothing is changed then.
void adminCommand(const QString &command, const QStringList &args);
QString adminUsage();

} // namespace r11::tools

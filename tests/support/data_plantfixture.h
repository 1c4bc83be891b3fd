#pragma once
// A plant database file made from a readable SQL fixture in tests/fixtures,
// with one user, and a session on it set up the way the plug-in sets it up.
#include "plantdb/plantdialect.h"
#include "session/sessionmodule.h"
#include "support/plantfixturefile.h"

#include <QTemporaryDir>
#include <memory>

namespace r11::reports::test {

inline const QString kUser = QStringLiteral("relatorio");
inline const QString kUserPassword = QStringLiteral("senha-do-teste");
inline const QString kRolePassword = QStringLiteral("papel-do-teste");

// Builds <dir>/<fixture>.db from tests/fixtures/<fixture>.sql; the user may see `companies`.
inline QString makePlantFixture(const QTemporaryDir &dir, const QString &fixture, const QList<int> &companies)
{
    return r11::fixtures::buildPlantFile(
        dir.filePath(fixture + QStringLiteral(".db")), fixture, kUser, kUserPassword, kRolePassword, companies);
}

// sessionModule on that file, connected, with the session's company set.
inline std::unique_ptr<session::SessionModule> openSession(const QString &path, int company)
{
    plantdb::install();
    qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
    auto sessionModule = std::make_unique<session::SessionModule>();
    data::Connection &c = sessionModule->connection;
    c.setParam(data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
    c.setParam(data::Connection::kUserName, kUser);
    c.setParam(data::Connection::kPassword, kUserPassword);
    c.setParam(session::kDefaultCompany, QString::number(company));
    c.open();
    return sessionModule;
}

} // namespace r11::reports::test

#pragma once
// A plant database file built from a readable SQL fixture of tests/fixtures,
// with one user. Accounts use a cheap hash: the tests check the scheme, not its cost.
#include "base/errors.h"
#include "plantdb/plantfile.h"
#include "plantdb/sqlitestatement.h"

#include <QFile>
#include <QList>
#include <QString>

namespace r11::fixtures {

// Writes `path` from tests/fixtures/<fixture>.sql; `user` may see `companies`.
inline QString buildPlantFile(const QString &path, const QString &fixture, const QString &user, const QString &password,
    const QString &rolePassword, const QList<int> &companies)
{
    QFile sql(QStringLiteral(R11_FIXTURES_DIR "/") + fixture + QStringLiteral(".sql"));
    if (!sql.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("fixture %1 not found").arg(sql.fileName()));
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        plantdb::PlantFile::createSchema(db, rolePassword, 1000);
        plantdb::sqliteExec(db, QString::fromUtf8(sql.readAll()));
        plantdb::PlantFile::addUser(db, user, password, companies, 1000);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return path;
}

} // namespace r11::fixtures

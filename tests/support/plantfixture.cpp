/*
 * Builds an SQLite plant file from a fixture script, then opens sessions on it or reads and writes
 * it directly. The constructor lays down the schema and accounts, runs the script through the
 * dialect rewriter and adds the indexes once the rows are in. connect() goes through the data
 * layer and its dialect, while write() uses a handle of its own, closed before it returns. Both
 * work on the one file, which goes away with the fixture's temporary folder.
 */
#include "support/plantfixture.h"

#include "base/errors.h"
#include "data/statement.h"
#include "plantdb/plantdialect.h"
#include "plantdb/plantfile.h"
#include "plantdb/sqlitestatement.h"
#include "sql/dialectrewriter.h"
#include "support/statements.h"

#include <QFile>
#include <QRegularExpression>

namespace r11::plantdb::test {

namespace {
constexpr int kFastIterations = 1000; // test accounts: the hash scheme, not its cost
}

PlantFixture::PlantFixture(const QString &sqlFile)
{
    QFile file(QStringLiteral(R11_FIXTURES_DIR "/") + sqlFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("fixture missing: %1").arg(file.fileName()));
    const QString script = QString::fromUtf8(file.readAll());
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        PlantFile::createSchema(db, kRolePassword, kFastIterations);
        PlantFile::addUser(db, QStringLiteral("ana"), kAnaPassword, {}, kFastIterations);
        PlantFile::addUser(db, QStringLiteral("beto"), kBetoPassword, {}, kFastIterations);
        sql::DialectRewriter rewriter;
        sqliteExec(db, QStringLiteral("BEGIN"));
        // A statement ends at a semicolon that closes a line; one in mid-line, as in 'a;b', does
        // not split. Comments are cut afterwards, from -- to the end of the line even within a
        // string, so fixture values must not contain --.
        for (const QString &statement : script.split(QRegularExpression(QStringLiteral(";\\s*\\n")))) {
            QString sql = statement;
            sql.remove(QRegularExpression(QStringLiteral("--[^\\n]*")));
            if (!sql.trimmed().isEmpty())
                sqliteExec(db, rewriter.rewrite(sql));
        }
        // The script's rows go in as one transaction; when a statement throws before this point,
        // closing the handle rolls them back.
        sqliteExec(db, QStringLiteral("COMMIT"));
        PlantFile::createIndexes(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

std::unique_ptr<data::Connection> PlantFixture::connect(
    const QString &user, const QString &password, double company, bool setUp) const
{
    install();
    auto connection = std::make_unique<data::Connection>();
    connection->setParam(data::Connection::kDatabase, server());
    connection->setParam(data::Connection::kUserName, user);
    connection->setParam(data::Connection::kPassword, password);
    connection->open();
    if (setUp)
        setUpSession(*connection, kRolePassword, company);
    return connection;
}

void PlantFixture::write(const QString &sql, const QVariantList &values) const
{
    sqlite3 *db = PlantFile::open(path());
    try {
        SqliteStatement q(db, sql);
        // SQLite numbers parameters from 1, so values[0] fills ?1.
        for (int i = 0; i < values.size(); ++i)
            q.bind(i + 1, values[i]);
        q.run();
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

QByteArray PlantFixture::contents() const
{
    QFile f(path());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void setUpSession(data::Connection &connection, const QString &rolePassword, double company)
{
    data::Statement q(connection);
    q.setText(roleStatement(rolePassword));
    q.execute();
    q.setText(kSetNls);
    q.execute();
    q.setText(kSetEmpresa);
    q.bind(QStringLiteral("empresa"), company);
    q.execute();
}

} // namespace r11::plantdb::test

/*
 * Makes a small plant file, changes it outside the data layer, prepares connections to it and
 * records the SQL they send. The helpers that alter the file go through onFile(), which opens and
 * closes a handle for each call. connectTo() only fills in parameters and leaves the opening to
 * the caller. StatementLog replaces the shared dialect factory with one that wraps the plant
 * dialect, so it must be in place before a connection obtains its dialect.
 */
#pragma once
// A small plant database for the session and plug-in tests, built in a
// temporary directory from tests/fixtures/session.sql, with one user; and a
// log of the statement texts that reach the database, taken at the dialect.
#include "base/errors.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "plantdb/plantdialect.h"
#include "plantdb/plantfile.h"
#include "plantdb/sqlitestatement.h"
#include "support/plantfixturefile.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace r11::test {

inline const QString kUser = QStringLiteral("sessao");
inline const QString kUserPassword = QStringLiteral("Usuario-Senha-4417");
inline const QString kRolePassword = QStringLiteral("Papel-Senha-9083");

// Runs work on the file directly, outside any connection under test.
template <typename Work> void onFile(const QString &path, Work &&work)
{
    // work must finalise its statements before it returns, since sqlite3_close() refuses a handle
    // that still has some, and must not keep db.
    sqlite3 *db = plantdb::PlantFile::open(path);
    try {
        work(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

inline QString makePlantDatabase(const QTemporaryDir &dir, const QString &name = QStringLiteral("plant"))
{
    // The user may see companies 1, 7 and 12. Another name gives a second file in the same folder,
    // and dir must outlive the use of the returned path.
    return fixtures::buildPlantFile(dir.filePath(name + QStringLiteral(".db")), QStringLiteral("session"), kUser,
        kUserPassword, kRolePassword, {1, 7, 12});
}

inline void setClockOffset(const QString &path, qint64 seconds)
{
    onFile(path, [&](sqlite3 *db) { plantdb::PlantFile::setClockOffset(db, seconds); });
}

inline void setLogo(const QString &path, int company, const QVariant &logo)
{
    onFile(path, [&](sqlite3 *db) {
        // The quotes make the dot part of the table name; without them SQLite would look for
        // EMPRESA in a schema TALVEX_FIS. A company without a row changes nothing and raises no
        // error.
        plantdb::SqliteStatement s(
            db, QStringLiteral("UPDATE \"TALVEX_FIS.EMPRESA\" SET LOGOTIPO = ?1 WHERE CODIGO_EMPRESA = ?2"));
        if (logo.isNull())
            s.bindNull(1);
        else
            s.bind(1, logo.toByteArray());
        s.bind(2, qint64(company)).run();
    });
}

inline void connectTo(data::Connection &c, const QString &path, const QString &defaultCompany = QString())
{
    c.setParam(data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
    c.setParam(data::Connection::kUserName, kUser);
    c.setParam(data::Connection::kPassword, kUserPassword);
    // Null and empty differ: null removes a value left by an earlier call, an empty string is set
    // as the parameter.
    if (defaultCompany.isNull())
        c.removeParam(QStringLiteral("DEFAULT COMPANY"));
    else
        c.setParam(QStringLiteral("DEFAULT COMPANY"), defaultCompany);
}

// The company the session's GET_EMPRESA answers.
inline QVariant currentCompany(data::Connection &c)
{
    data::Statement q(c);
    q.add(QStringLiteral("SELECT TALVEX.PKG_TALVEX.GET_EMPRESA EMPRESA FROM DUAL"));
    data::Dataset result;
    q.fill(result);
    return result.value(QStringLiteral("EMPRESA"));
}

// Every statement text handed to the embedded database, in order, while installed.
class StatementLog {
public:
    StatementLog()
    {
        // Starting from install() means plant is the plain factory, not another log's wrapper, so
        // no text is recorded twice. The dialects made here keep a reference to texts, so they
        // must be gone before the log is.
        plantdb::install();
        data::DialectFactory plant = data::embeddedDialectFactory();
        data::setEmbeddedDialectFactory([this, plant] { return std::make_unique<Recording>(plant(), texts); });
    }
    ~StatementLog() { plantdb::install(); }
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;

    QStringList texts;

private:
    struct Recording : data::Dialect {
        Recording(std::unique_ptr<data::Dialect> inner, QStringList &log) : inner_(std::move(inner)), log_(log) {}
        void attach(QSqlDatabase &db, const QString &user, const QString &password) override
        {
            inner_->attach(db, user, password);
        }
        void detach(QSqlDatabase &db) override { inner_->detach(db); }
        QString rewrite(const QString &sql) const override
        {
            // Logged before the rewrite, so texts holds what the caller wrote, FROM DUAL included,
            // even when the rewrite throws.
            log_.append(sql);
            return inner_->rewrite(sql);
        }
        QVariant bindValue(const QVariant &value) const override { return inner_->bindValue(value); }

    private:
        std::unique_ptr<data::Dialect> inner_;
        QStringList &log_;
    };
};

} // namespace r11::test

#pragma once
// Small helpers of the fault tests: whole-file fingerprints (nothing lost),
// files that are not plant databases, garbled pages of a real plant file, and
// a second writer holding the file's lock.
#include "base/errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <sqlite3.h>

namespace r11::hardening {

inline QByteArray fingerprint(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write %1").arg(path));
}

// Runs statements on the file with a plain sqlite3 connection (no plant login).
inline void plainExec(const QString &path, const char *sql, int flags = SQLITE_OPEN_READWRITE)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    char *error = nullptr;
    const bool ok = rc == SQLITE_OK && sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK;
    const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    sqlite3_close(db);
    if (!ok)
        throw Error(message);
}

// Overwrites the first page of a table's b-tree with garbage (the file header stays intact).
inline void garbleTable(const QString &path, const QString &table)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema WHERE name = ?1", -1, &q,
        nullptr);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(q, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    qint64 page = 0, pageSize = 0;
    if (sqlite3_step(q) == SQLITE_ROW) {
        page = sqlite3_column_int64(q, 0);
        pageSize = sqlite3_column_int64(q, 1);
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    if (page < 2)
        throw Error(QStringLiteral("table %1 not found in %2").arg(table, path));
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * pageSize))
        throw Error(QStringLiteral("cannot garble %1").arg(path));
    QByteArray garbage(int(pageSize), '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 151 + 7) & 0xff);
    f.write(garbage);
}

// A second writer: its own connection holding an exclusive transaction until release().
class OtherWriter {
public:
    explicit OtherWriter(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~OtherWriter() { sqlite3_close(db_); }
    OtherWriter(const OtherWriter &) = delete;
    OtherWriter &operator=(const OtherWriter &) = delete;

    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error ? error : "?");
            sqlite3_free(error);
            throw Error(message);
        }
    }

private:
    sqlite3 *db_ = nullptr;
};

} // namespace r11::hardening

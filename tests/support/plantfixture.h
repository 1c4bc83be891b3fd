#pragma once
// A plant database file built for one test from a readable SQL fixture in
// tests/fixtures, with users ANA and BETO and a known role password.
#include "base/errors.h"
#include "data/connection.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>

namespace r11::plantdb::test {

inline const QString kRolePassword = QStringLiteral("papel de teste");
inline const QString kAnaPassword = QStringLiteral("senha-da-ana");
inline const QString kBetoPassword = QStringLiteral("senha-do-beto");

class PlantFixture {
public:
    explicit PlantFixture(const QString &sqlFile = QStringLiteral("plantdb_report.sql"));

    QString path() const { return dir_.filePath(QStringLiteral("planta.db")); }
    QString server() const { return QStringLiteral("sqlite:") + path(); }

    // A connection of the data layer, logged in; with the session set-up
    // (role, national-language parameters, company) unless told otherwise.
    std::unique_ptr<data::Connection> connect(const QString &user = QStringLiteral("ana"),
        const QString &password = kAnaPassword, double company = 1, bool setUp = true) const;
    // Writes straight into the file, past the dialect (blobs, clock offset).
    void write(const QString &sql, const QVariantList &values = {}) const;
    // The file's bytes, to show that nothing changed.
    QByteArray contents() const;

private:
    QTemporaryDir dir_;
};

void setUpSession(data::Connection &connection, const QString &rolePassword, double company);

// The message of the r11::Error that f throws; empty when it throws none.
inline QString failure(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

} // namespace r11::plantdb::test

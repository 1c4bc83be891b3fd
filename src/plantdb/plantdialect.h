#pragma once
#include <QHash>
// The embedded plant database behind a connection "sqlite:<path>": login,
// session routines, authorizer, the connection's private CLAUSULA_IN, and the
// rewriting of production statement texts.
#include "data/dialect.h"
#include "session.h"

#include <memory>

namespace r11::plantdb {

class PlantDialect : public data::Dialect {
public:
    PlantDialect();
    ~PlantDialect() override;

    void attach(QSqlDatabase &db, const QString &user, const QString &password) override;
    void detach(QSqlDatabase &db) override;
    QString rewrite(const QString &sql) const override;
    QVariant bindValue(const QVariant &value) const override;
    QString errorMessage(const QString &driverMessage) const override;

    // Logs in on an open sqlite3 connection (for code that holds the handle itself).
    void attachHandle(sqlite3 *db, const QString &user, const QString &password);
    const SessionState &state() const { return *state_; }

private:
    std::shared_ptr<SessionState> state_;
    // Translations of texts already seen, per date setting: a list written row
    // by row sends the same insert thousands of times.
    mutable QHash<QString, QString> rewritten_[2];
};

// Installs the factory of the embedded dialect for the data layer.
void install();

} // namespace r11::plantdb

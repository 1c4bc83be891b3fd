#pragma once
// The embedded plant database behind a connection "sqlite:<path>": login,
// session routines, authorizer, the connection's private CLAUSULA_IN, and the
// rewriting of production statement texts.
#include "data/dialect.h"
#include "session.h"

#include <QHash>
#include <chrono>
#include <memory>

namespace r11::data {
class Connection;
}

namespace r11::plantdb {

class PlantDialect : public data::Dialect {
public:
    // The longest text or blob a session may make or read.
    static constexpr int kMaxValueBytes = 4 << 20;

    PlantDialect();
    ~PlantDialect() override;

    void attach(QSqlDatabase &db, const QString &user, const QString &password) override;
    void detach(QSqlDatabase &db) override;
    QString rewrite(const QString &sql) const override;
    QVariant bindValue(const QVariant &value) const override;
    QString errorMessage(const QString &driverMessage) const override;
    // The file was replaced or written again under the session (a backup
    // copied over it): what the session holds of it is stale, and a session
    // opened anew reads it as it is now.
    bool sessionLost() const override;

    // Logs in on an open sqlite3 connection (for code that holds the handle itself).
    void attachHandle(sqlite3 *db, const QString &user, const QString &password);
    const SessionState &state() const { return *state_; }

    // From now on, a statement of the session still running after `limit`
    // is interrupted and fails saying so.
    void limitStatementTime(std::chrono::milliseconds limit);

    // Ends the session the way a server ends a killed one: every later
    // statement on it fails with r11::ConnectionLost.
    void cut() { cut_ = true; }

private:
    std::shared_ptr<SessionState> state_;
    bool cut_ = false;
    // The plant file as the session opened it: its path, and what tells a
    // change of it (device, inode, size, modification time).
    QByteArray path_;
    QByteArray fileMark_;
    // Translations of texts already seen, per date setting: a list written row
    // by row sends the same insert thousands of times.
    mutable QHash<QString, QString> rewritten_[2];
};

// Installs the factory of the embedded dialect for the data layer.
void install();

// Bounds the embedded database's own memory in a tool's process, all its
// sessions together, to kToolDatabaseMemory. One statement holds many values
// at once (a row of many columns; a sort merging its runs holds one row of
// each), so values of up to kMaxValueBytes each would otherwise take memory in
// proportion to the rows; past the bound the statement is refused ("ficou sem
// a memória que cabe a um comando"). The bound is process-wide: a tool sets
// it, the plug-in never does, for the host's SQLite is the host's.
inline constexpr qint64 kToolDatabaseMemory = 64 << 20;
void limitToolDatabaseMemory();

// Limits the time of each later statement of an open connection's embedded
// session (see PlantDialect::limitStatementTime). Throws r11::Error when the
// connection has no embedded session open.
void limitStatementTime(data::Connection &connection, std::chrono::milliseconds limit);

// Cuts the embedded session of an open connection (see PlantDialect::cut).
// Throws r11::Error when the connection has no embedded session open.
void cutSession(data::Connection &connection);

} // namespace r11::plantdb

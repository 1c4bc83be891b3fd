#pragma once
// A statement on the connection: text set line by line, ":name" parameters
// bound by name (a name that occurs several times is one parameter), execute,
// or fill an in-memory dataset. Used both as a temporary statement (created,
// run and destroyed by one routine) and as a dataset's query.
#include "connection.h"

#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>

class QSqlQuery;

namespace r11::data {

class Dataset;
class RowReader;

class Statement {
public:
    explicit Statement(Connection &connection);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void clear(); // text and parameters
    void add(const QString &line); // appends one line
    void setText(const QString &text); // replaces the whole text (parameters kept by name)
    QString text() const { return lines_.join(QLatin1Char('\n')); }
    const QStringList &lines() const { return lines_; }

    // The value's QVariant type is its bind type: double (float), int (integer),
    // QDate/QDateTime (date), QString (text); a null QVariant binds NULL.
    void bind(const QString &name, const QVariant &value);
    QVariant boundValue(const QString &name) const;

    // Runs the statement (any kind). Throws r11::DatabaseError with the database's message.
    void execute();
    // From now on execute() keeps the statement prepared and runs it again
    // with the new bindings while its text stays the same: a list written
    // row by row costs one preparation (one more on a renewed session).
    void keepPrepared() { keepPrepared_ = true; }
    // Runs a query and hands its rows to the reader as they are read. A read
    // that fails half-way throws after the rows already handed over.
    void read(RowReader &reader);
    // Runs a query and copies its whole result into the dataset (reset first);
    // a result that fails half-way leaves no rows behind.
    void fill(Dataset &into);

    Connection &connection() const { return connection_; }

private:
    Connection &connection_;
    QStringList lines_;
    std::map<QString, QVariant> params_; // upper-case name -> value
    bool keepPrepared_ = false;
    std::unique_ptr<QSqlQuery> prepared_;
    QString preparedText_;
    QStringList preparedPlaceholders_;
    int preparedOnConnect_ = 0; // the connection's connect count when prepared
};

} // namespace r11::data

#pragma once
// An in-memory dataset: the whole result of a statement copied at open, a
// cursor over it, fields by name without regard to case or by position, edit
// and post of the current row, and bookmarks. Nothing is ever written back.
#include "columnvalues.h"
#include "fieldtype.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace r11::data {

class Statement;

class Dataset : public QObject {
    Q_OBJECT
public:
    using Bookmark = int;

    explicit Dataset(QObject *parent = nullptr);

    // The provider: the statement that open() runs with its current parameters.
    void setQuery(Statement *query) { query_ = query; }
    Statement *query() const { return query_; }

    void open(); // runs the query and copies every row; no-op when open
    void close();
    bool isOpen() const { return open_; }

    // Filling (used by Statement::fill and by tests).
    void reset(QVector<ColumnInfo> columns);
    void appendRow(QVector<QVariant> row);
    void updateColumns(QVector<ColumnInfo> columns); // same names, refined types; rows kept
    void finishLoading(); // marks the dataset open and puts the cursor on the first row

    int recordCount() const { return rowCount_; }
    int columnCount() const { return int(columns_.size()); }
    const ColumnInfo &column(int index) const { return columns_.at(index); }
    const QVector<ColumnInfo> &columns() const { return columns_; }
    QStringList columnNames() const;
    int indexOf(const QString &name) const; // without regard to case; -1 when absent

    // Cursor. eof() is true past the last row and on an empty dataset.
    void first();
    void next();
    bool eof() const { return row_ >= recordCount(); }
    int recNo() const { return row_; } // 0-based
    void setRecNo(int row);

    // Values of the current row. Throws r11::Error for an unknown field name or
    // when there is no current row.
    QVariant value(const QString &name) const;
    QVariant value(int column) const;
    QVariant valueAt(int row, int column) const { return values_.at(std::size_t(column)).at(row); }

    // Edit and post of the current row (in memory only).
    void edit();
    void setValue(const QString &name, const QVariant &value);
    void setValue(int column, const QVariant &value);
    void post();
    void cancel();
    bool isEditing() const { return editing_; }

    Bookmark bookmark() const { return row_; }
    void gotoBookmark(Bookmark b) { setRecNo(b); }

signals:
    void opened();
    void closed();
    void rowChanged(int row); // a posted edit
    void currentChanged(int row);

private:
    int columnOrThrow(const QString &name) const;

    Statement *query_ = nullptr;
    QVector<ColumnInfo> columns_;
    QHash<QString, int> index_; // upper-case name -> first column of that name
    std::vector<ColumnValues> values_; // one per column, each recordCount() long
    int rowCount_ = 0;
    QVector<QVariant> editBuffer_;
    int row_ = 0;
    bool open_ = false;
    bool editing_ = false;
};

} // namespace r11::data

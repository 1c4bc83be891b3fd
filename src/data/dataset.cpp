/*
 * Holds a result in memory, stored by column, with a cursor and a one-row edit buffer over it.
 * Loading runs reset, then appendRow per row, then finishLoading, which alone sets open_. An edit
 * copies the current row into the buffer, and value() reads from there until post writes it back
 * to the columns or cancel drops it. Moving the cursor posts a pending edit first.
 */
#include "dataset.h"

#include "base/errors.h"
#include "statement.h"

#include <algorithm>

namespace r11::data {

Dataset::Dataset(QObject *parent) : QObject(parent) {}

void Dataset::open()
{
    if (open_)
        return;
    if (!query_)
        throw Error(QStringLiteral("Conjunto de dados sem consulta."));
    query_->fill(*this);
}

void Dataset::close()
{
    if (!open_)
        return;
    // An edit still pending is dropped here, not posted. The column descriptions and the name
    // index stay until the next reset.
    for (ColumnValues &column : values_)
        column.clear();
    rowCount_ = 0;
    editing_ = false;
    row_ = 0;
    open_ = false;
    emit closed();
}

void Dataset::reset(QVector<ColumnInfo> columns)
{
    close();
    columns_ = std::move(columns);
    values_.assign(std::size_t(columns_.size()), ColumnValues());
    rowCount_ = 0;
    index_.clear();
    // Walking backwards lets the lowest position overwrite later duplicates: for ID, NAME, id the
    // key ID is set to 2, then to 0.
    for (int i = int(columns_.size()) - 1; i >= 0; --i)
        index_.insert(columns_.at(i).name.toUpper(), i); // the first column of a name wins
}

void Dataset::updateColumns(QVector<ColumnInfo> columns)
{
    Q_ASSERT(columns.size() == columns_.size());
    columns_ = std::move(columns);
}

void Dataset::appendRow(QVector<QVariant> row)
{
    // Every column must grow by one per row to stay as long as rowCount_, so a short row is padded
    // with nulls and surplus values are ignored.
    for (std::size_t column = 0; column < values_.size(); ++column)
        values_[column].append(qsizetype(column) < row.size() ? row.at(qsizetype(column)) : QVariant());
    ++rowCount_;
}

void Dataset::finishLoading()
{
    for (ColumnValues &column : values_)
        column.finishLoading();
    open_ = true;
    row_ = 0;
    emit opened();
    emit currentChanged(row_);
}

QStringList Dataset::columnNames() const
{
    QStringList names;
    names.reserve(columns_.size());
    for (const ColumnInfo &c : columns_)
        names.append(c.name);
    return names;
}

int Dataset::indexOf(const QString &name) const
{
    return index_.value(name.toUpper(), -1);
}

int Dataset::columnOrThrow(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw Error(QStringLiteral("Campo '%1' não encontrado.").arg(name));
    return i;
}

void Dataset::first()
{
    setRecNo(0);
}

void Dataset::next()
{
    if (editing_)
        post();
    // The cursor may step to recordCount() itself, one past the last row, which is what makes
    // eof() true; there it stays.
    if (row_ < recordCount()) {
        ++row_;
        emit currentChanged(row_);
    }
}

void Dataset::setRecNo(int row)
{
    if (editing_)
        post();
    // With 5 rows, 9 becomes 5 (eof) and -2 becomes 0.
    row_ = std::clamp(row, 0, recordCount());
    emit currentChanged(row_);
}

QVariant Dataset::value(const QString &name) const
{
    return value(columnOrThrow(name));
}

QVariant Dataset::value(int column) const
{
    if (column < 0 || column >= columnCount())
        throw Error(QStringLiteral("Campo %1 não existe.").arg(column));
    if (eof())
        return {};
    if (editing_)
        return editBuffer_.at(column);
    return valueAt(row_, column);
}

void Dataset::edit()
{
    if (editing_)
        return;
    if (eof())
        throw Error(QStringLiteral("Não há registro corrente para editar."));
    editBuffer_.clear();
    editBuffer_.reserve(columnCount());
    for (int column = 0; column < columnCount(); ++column)
        editBuffer_.append(valueAt(row_, column));
    editing_ = true;
}

void Dataset::setValue(const QString &name, const QVariant &v)
{
    setValue(columnOrThrow(name), v);
}

void Dataset::setValue(int column, const QVariant &v)
{
    if (!editing_)
        throw Error(QStringLiteral("O conjunto de dados não está em edição."));
    editBuffer_[column] = v;
}

void Dataset::post()
{
    if (!editing_)
        return;
    for (int column = 0; column < columnCount(); ++column)
        values_[std::size_t(column)].set(row_, editBuffer_.at(column));
    editBuffer_.clear();
    editing_ = false;
    emit rowChanged(row_);
}

void Dataset::cancel()
{
    editBuffer_.clear();
    editing_ = false;
}

} // namespace r11::data

/*
 * Presents a dataset to item views as fixed slots, each bound to a column by name. resolve turns
 * the name into a column number when the dataset is set, when it opens and when the slot is bound;
 * reads then use that number, and -1 means nothing to show. rows_ changes only inside a model
 * reset, so views are told of each new count. A tick is written to the dataset by setData, and the
 * row's repaint comes back through its rowChanged signal.
 */
#include "datagridmodel.h"

#include "base/texts.h"
#include "data/dataset.h"

#include <QPartialOrdering>

namespace r11::widgets {

namespace {

const QString kTicked = QStringLiteral("1");
const QString kUnticked = QStringLiteral("0");

// The check box stores a text; the field keeps its own type, as an
// assignment of a text to a typed field would.
QVariant typedValue(const data::ColumnInfo &column, const QString &text)
{
    using data::FieldType;
    // A tick becomes the integer 1 in an Int32 field and 1.0 in a Double, and stays the text "1"
    // in types not listed.
    switch (column.type) {
    case FieldType::SByte:
    case FieldType::Int16:
    case FieldType::Int32: return text.toInt();
    case FieldType::Int64:
    case FieldType::Bcd: return text.toLongLong();
    case FieldType::FmtBcd:
    case FieldType::Double: return text.toDouble();
    default: return text;
    }
}

bool inRange(int slot)
{
    return slot >= 0 && slot < DataGridModel::kSlotCount;
}

} // namespace

DataGridModel::DataGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void DataGridModel::setDataset(data::Dataset *dataset)
{
    beginResetModel();
    if (dataset_)
        disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = dataset;
    rows_ = 0;
    if (dataset_) {
        connect(dataset_, &data::Dataset::opened, this, &DataGridModel::datasetOpened);
        connect(dataset_, &data::Dataset::closed, this, &DataGridModel::datasetClosed);
        connect(dataset_, &data::Dataset::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rows_)
                emit dataChanged(index(row, 0), index(row, kSlotCount - 1));
        });
        // A dataset that is already open will not send opened for this result, so its rows are
        // counted now.
        if (dataset_->isOpen())
            rows_ = dataset_->recordCount();
    }
    for (Slot &s : slots_)
        resolve(s);
    endResetModel();
}

void DataGridModel::datasetOpened()
{
    beginResetModel();
    rows_ = dataset_->recordCount();
    // Names are resolved again, since the same field may be column 2 in one result and 5 in the
    // next.
    for (Slot &s : slots_)
        resolve(s);
    endResetModel();
}

void DataGridModel::datasetClosed()
{
    beginResetModel();
    // With no rows left, the range checks turn away cell reads; the bound names and titles stay
    // for the next opening.
    rows_ = 0;
    endResetModel();
}

void DataGridModel::resolve(Slot &slot) const
{
    slot.column = dataset_ && dataset_->isOpen() && !slot.field.isEmpty() ? dataset_->indexOf(slot.field) : -1;
}

void DataGridModel::setSlotField(int slot, const QString &fieldName)
{
    if (!inRange(slot))
        return;
    Slot &s = slots_[slot];
    s.field = fieldName;
    resolve(s);
    emit headerDataChanged(Qt::Horizontal, slot, slot);
    // An empty model has no cell to name, and rows_ - 1 would be -1.
    if (rows_ > 0)
        emit dataChanged(index(0, slot), index(rows_ - 1, slot));
}

QString DataGridModel::slotField(int slot) const
{
    return inRange(slot) ? slots_[slot].field : QString();
}

int DataGridModel::slotColumn(int slot) const
{
    return inRange(slot) ? slots_[slot].column : -1;
}

void DataGridModel::setSlotTitle(int slot, const QString &title)
{
    if (!inRange(slot))
        return;
    slots_[slot].title = title;
    emit headerDataChanged(Qt::Horizontal, slot, slot);
}

void DataGridModel::clearSlotTitle(int slot)
{
    if (!inRange(slot))
        return;
    slots_[slot].title.reset();
    emit headerDataChanged(Qt::Horizontal, slot, slot);
}

// A title set by hand wins, then the column's own name, then the bound name: with field nome and
// column NOME the header reads nome before the result opens and NOME afterwards.
QString DataGridModel::slotTitle(int slot) const
{
    if (!inRange(slot))
        return {};
    const Slot &s = slots_[slot];
    if (s.title)
        return *s.title;
    if (s.column >= 0)
        return dataset_->column(s.column).name; // the field's own spelling
    return s.field;
}

QString DataGridModel::slotText(int row, int slot) const
{
    const int column = slotColumn(slot);
    if (column < 0 || row < 0 || row >= rows_)
        return {};
    return displayText(dataset_->valueAt(row, column));
}

bool DataGridModel::isTicked(int row) const
{
    return slotText(row, kTickSlot) == kTicked;
}

bool DataGridModel::rowLessThan(int leftRow, int rightRow, int slot) const
{
    const int column = slotColumn(slot);
    if (column < 0)
        return false;
    const QVariant a = dataset_->valueAt(leftRow, column);
    const QVariant b = dataset_->valueAt(rightRow, column);
    // A null goes before a value, and of two nulls neither is less, as a sort requires of equal
    // items.
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    // 9 sorts before 10 when both are numbers, where as texts it would not. Display texts decide
    // only for pairs QVariant cannot order.
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order != QPartialOrdering::Unordered)
        return order == QPartialOrdering::Less;
    return displayText(a).localeAwareCompare(displayText(b)) < 0;
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kSlotCount;
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !checkIndex(index))
        return {};
    const int column = slots_[index.column()].column;
    if (column < 0)
        return {};
    // One cell read by reference per call: no row copies, no cached texts.
    if (index.column() == kTickSlot) {
        // The tick slot answers with its check state alone, so the stored "1" is not drawn beside
        // the box.
        if (role == Qt::CheckStateRole)
            return int(isTicked(index.row()) ? Qt::Checked : Qt::Unchecked);
        return {};
    }
    if (role == Qt::DisplayRole)
        return displayText(dataset_->valueAt(index.row(), column));
    return {};
}

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !checkIndex(index) || index.column() != kTickSlot || role != Qt::CheckStateRole)
        return false;
    const int column = slots_[kTickSlot].column;
    if (column < 0)
        return false;
    const bool tick = value.toInt() == Qt::Checked;
    // Editing a cell makes its row the current one, as in any data-aware grid.
    if (dataset_->recNo() != index.row())
        dataset_->setRecNo(index.row());
    // setValue names no row: it writes to the cursor's row, which is why the cursor had to move
    // first.
    dataset_->edit();
    dataset_->setValue(column, typedValue(dataset_->column(column), tick ? kTicked : kUnticked));
    dataset_->post(); // rowChanged tells the views
    return true;
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !inRange(section))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return slotTitle(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !checkIndex(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // CellDelegate and DataGrid::keyPressEvent both test this flag before toggling, so an unbound
    // tick slot cannot be ticked by mouse or space bar.
    if (index.column() == kTickSlot && slots_[kTickSlot].column >= 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace r11::widgets

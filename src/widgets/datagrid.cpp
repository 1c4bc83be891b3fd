/*
 * Shows a dataset as a table and keeps the highlighted row on the dataset's cursor. Rows have two
 * numberings, result order for the dataset and DataGridModel and display order for the view;
 * rowAtDisplay and displayRowOf translate through proxy_, which exists only while the grid is
 * sorted. A cursor move made in code queues applyDatasetCurrent, whereas a row picked in the view
 * moves the cursor at once through viewCurrentChanged, and syncing_ stops either from answering
 * the other. Sorting and clearing the sort swap the view's model through attachModel.
 */
#include "datagrid.h"

#include "data/dataset.h"
#include <utility>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

namespace r11::widgets {

namespace {

constexpr int kMinFirstDataWidth = 50;

// Takes the proxy as well as the source model, since a proxy passes the check state through both
// ways. False means the model refused.
bool toggleTick(QAbstractItemModel *model, const QModelIndex &index)
{
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, int(ticked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
}

// Sorts but never filters, so it has as many rows as its source; the range checks in rowAtDisplay
// and displayRowOf count on that.
class SlotSortProxy : public QSortFilterProxyModel {
public:
    SlotSortProxy(DataGridModel *source, QObject *parent) : QSortFilterProxyModel(parent), grid_(source)
    {
        // Ticking a row must not move it while the user (or a bulk command)
        // walks the rows; the order is recomputed when the result is reloaded.
        setDynamicSortFilter(false);
        setSourceModel(source);
    }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        // Both indexes are the source's, so their rows are in result order. For a descending sort
        // the base class swaps the two, which puts nulls last.
        return grid_->rowLessThan(left.row(), right.row(), left.column());
    }

private:
    DataGridModel *grid_;
};

class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(DataGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        DataGrid::CellPaint cell;
        cell.slot = index.column();
        // The handler needs the row in result order, because slotText reads the dataset with it:
        // the top line of a sorted grid may be result row 7.
        cell.row = grid_->rowAtDisplay(index.row());
        cell.selectedRow = option.state.testFlag(QStyle::State_Selected);
        cell.textColor = option.palette.color(cell.selectedRow ? QPalette::HighlightedText : QPalette::Text);
        cell.background = option.palette.color(cell.selectedRow ? QPalette::Highlight : QPalette::Base);
        cell.model = grid_->gridModel();
        if (grid_->cellPaintHandler())
            grid_->cellPaintHandler()(cell);

        painter->fillRect(option.rect, cell.background);
        QStyleOptionViewItem opt(option);
        // The colours above are the whole highlight: no selection, hover or focus tint on top.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
        opt.palette.setColor(QPalette::Text, cell.textColor);
        opt.palette.setColor(QPalette::HighlightedText, cell.textColor);
        if (index.column() == DataGridModel::kTickSlot) {
            paintCheck(painter, opt, index);
            return;
        }
        QStyledItemDelegate::paint(painter, opt, index);
    }

    // A click anywhere in the tick cell toggles it.
    bool editorEvent(
        QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override
    {
        if (!index.flags().testFlag(Qt::ItemIsUserCheckable))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
            break;
        }
        case QEvent::MouseButtonDblClick: return true; // the press of a double click does not toggle
        default: return false;
        }
        return toggleTick(model, index);
    }

private:
    void paintCheck(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
    {
        const QVariant state = index.data(Qt::CheckStateRole);
        if (!state.isValid())
            return;
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        QStyleOptionViewItem check(opt);
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, widget);
        check.rect = QStyle::alignedRect(opt.direction, Qt::AlignCenter, QSize(w, h), opt.rect);
        check.state |= state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        // The box keeps its own colours: styles draw the tick in the row's text
        // colour, which on the highlighted row is white and can hardly be seen.
        check.palette.setColor(QPalette::Base, Qt::white);
        check.palette.setColor(QPalette::Text, Qt::black);
        check.palette.setColor(QPalette::WindowText, Qt::black);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
    }

    DataGrid *grid_;
};

} // namespace

// visible_ must be filled before attachModel, which lays out the columns from it. The model and
// the delegate are children of the grid and go with it.
DataGrid::DataGrid(QWidget *parent) : QTableView(parent), model_(new DataGridModel(this))
{
    visible_.fill(true);
    visible_[kSlotCount - 1] = false;
    setItemDelegate(new CellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // only the tick column edits, through its delegate
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(20);
    // Limits how many rows a content-sized column is measured on; a wider text beyond them does
    // not widen the column.
    horizontalHeader()->setResizeContentsPrecision(200);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::headerClicked);
    attachModel(model_);
}

DataGrid::~DataGrid() = default;

void DataGrid::setDataset(data::Dataset *dataset)
{
    if (data::Dataset *old = model_->dataset())
        disconnect(old, nullptr, this, nullptr);
    model_->setDataset(dataset);
    if (dataset)
        connect(dataset, &data::Dataset::currentChanged, this, &DataGrid::datasetCurrentChanged);
    datasetCurrentChanged();
}

// setModel creates a new selection model and leaves the old one alive, so the old one is deleted
// here and the new one connected. Content-sized columns are measured again, which discards widths
// the user dragged, and the highlight is restored from the cursor.
void DataGrid::attachModel(QAbstractItemModel *model)
{
    QItemSelectionModel *old = selectionModel();
    setModel(model);
    if (old && old != selectionModel())
        old->deleteLater();
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) { viewCurrentChanged(current); });
    applyColumnLayout();
    datasetCurrentChanged();
}

void DataGrid::setSlotVisible(int slot, bool visible)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    visible_[slot] = visible;
    setColumnHidden(slot, !visible);
}

bool DataGrid::isSlotVisible(int slot) const
{
    return slot >= 0 && slot < kSlotCount && visible_[slot];
}

void DataGrid::setSharedColumnWidths(bool shared)
{
    shared_ = shared;
    applyColumnLayout();
}

void DataGrid::applyColumnLayout()
{
    QHeaderView *header = horizontalHeader();
    for (int slot = 0; slot < kSlotCount; ++slot)
        setColumnHidden(slot, !visible_[slot]);
    header->setSectionResizeMode(DataGridModel::kTickSlot, QHeaderView::Fixed);
    header->resizeSection(DataGridModel::kTickSlot, kTickWidth);
    // Stretch divides what the tick column leaves: a viewport of 641 pixels with slots 0 to 3
    // shown gives (641 - 41) / 3 = 200 to each data slot. Interactive lets the user drag the
    // widths.
    for (int slot = 1; slot < kSlotCount; ++slot)
        header->setSectionResizeMode(slot, shared_ ? QHeaderView::Stretch : QHeaderView::Interactive);
    if (!shared_) {
        // Measured once, on the rows at hand; widths do not follow later searches.
        for (int slot = 1; slot < kSlotCount; ++slot)
            if (visible_[slot])
                resizeColumnToContents(slot);
        if (header->sectionSize(1) < kMinFirstDataWidth)
            header->resizeSection(1, kMinFirstDataWidth);
    }
}

void DataGrid::sortBySlot(int slot, Qt::SortOrder order)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    sortSlot_ = slot;
    sortOrder_ = order;
    // The proxy is made on the first sort and ordered before the view sees it. Later sorts reuse
    // it, so the view keeps its model and selection model.
    if (!proxy_) {
        proxy_ = new SlotSortProxy(model_, this);
        proxy_->sort(slot, order);
        attachModel(proxy_);
    } else {
        proxy_->sort(slot, order);
        datasetCurrentChanged();
    }
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(slot, order);
}

void DataGrid::clearSort()
{
    if (!proxy_)
        return;
    QSortFilterProxyModel *proxy = proxy_;
    // Cleared before the swap, because from then on the view's row numbers are result order and
    // must not be mapped.
    proxy_ = nullptr;
    sortSlot_ = -1;
    horizontalHeader()->setSortIndicatorShown(false);
    attachModel(model_);
    proxy->setSourceModel(nullptr); // it must not sort the next result on its way out
    proxy->deleteLater();
}

// Clicks on title 3 give ascending, descending, ascending and so on; a click on another title, or
// the first one after clearSort, starts with ascending.
void DataGrid::headerClicked(int section)
{
    const Qt::SortOrder order = isSorted() && sortSlot_ == section && sortOrder_ == Qt::AscendingOrder
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    sortBySlot(section, order);
}

// With rows C, A, B in result order and an ascending sort, displayRowOf(0) is 2 and
// rowAtDisplay(0) is 1. A row out of range gives -1, so a -1 from currentRow passes straight
// through.
int DataGrid::displayRowOf(int row) const
{
    if (row < 0 || row >= model_->rowCount())
        return -1;
    return proxy_ ? proxy_->mapFromSource(model_->index(row, 0)).row() : row;
}

int DataGrid::rowAtDisplay(int displayRow) const
{
    if (displayRow < 0 || displayRow >= model_->rowCount())
        return -1;
    return proxy_ ? proxy_->mapToSource(proxy_->index(displayRow, 0)).row() : displayRow;
}

int DataGrid::currentRow() const
{
    const data::Dataset *ds = dataset();
    if (!ds || !ds->isOpen() || ds->eof() || ds->recNo() >= model_->rowCount())
        return -1;
    return ds->recNo();
}

bool DataGrid::gotoFirst()
{
    const int row = rowAtDisplay(0);
    if (row < 0)
        return false;
    dataset()->setRecNo(row);
    return true;
}

// Steps through the display order: with C, A, B sorted ascending the cursor goes from result row 1
// to 2 and then to 0, where rowAtDisplay(3) gives -1 and the walk ends.
bool DataGrid::gotoNext()
{
    const int current = currentRow();
    if (current < 0)
        return false;
    const int next = rowAtDisplay(displayRowOf(current) + 1);
    if (next < 0)
        return false;
    dataset()->setRecNo(next);
    return true;
}

QRect DataGrid::cellRect(int row, int slot) const
{
    const int displayRow = displayRowOf(row);
    if (displayRow < 0)
        return {};
    return visualRect(model()->index(displayRow, slot));
}

// However often the cursor moves before the event loop runs, one call is queued. Moves made by
// viewCurrentChanged are skipped, as the highlight is already there.
void DataGrid::datasetCurrentChanged()
{
    if (syncing_ || syncPending_)
        return;
    syncPending_ = true;
    QMetaObject::invokeMethod(this, &DataGrid::applyDatasetCurrent, Qt::QueuedConnection);
}

void DataGrid::applyDatasetCurrent()
{
    syncPending_ = false;
    // The cursor is read now, not when the call was queued, so the last of many moves counts.
    const int displayRow = displayRowOf(currentRow());
    if (displayRow < 0)
        return;
    int column = currentIndex().column();
    // Keeps the user's column when it can; otherwise takes the first visible one, such as column 1
    // when the tick slot is hidden.
    if (column < 0 || isColumnHidden(column)) {
        column = 0;
        while (column < kSlotCount - 1 && isColumnHidden(column))
            ++column;
    }
    const QModelIndex target = model()->index(displayRow, column);
    if (currentIndex() == target)
        return;
    syncing_ = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncing_ = false;
    scrollTo(target);
}

void DataGrid::viewCurrentChanged(const QModelIndex &current)
{
    data::Dataset *ds = dataset();
    // A change with syncing_ set comes from the dataset itself, and an invalid index from a view
    // that lost its current row; neither may move the cursor.
    if (syncing_ || !ds || !current.isValid())
        return;
    const int row = rowAtDisplay(current.row());
    if (row < 0 || ds->recNo() == row)
        return;
    syncing_ = true;
    ds->setRecNo(row);
    syncing_ = false;
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // The space bar ticks the current row from whichever cell has the focus.
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && current.isValid()) {
        const QModelIndex tick = current.siblingAtColumn(DataGridModel::kTickSlot);
        if (tick.flags().testFlag(Qt::ItemIsUserCheckable)) {
            toggleTick(model(), tick);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    ++pressesSinceShown_;
    QTableView::mousePressEvent(event);
}

void DataGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // exchange clears the flag as it reads it, so just the release after the refused double click
    // is swallowed. Otherwise it could reach the delegate and toggle a tick.
    if (std::exchange(strayDoubleClick_, false)) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void DataGrid::showEvent(QShowEvent *event)
{
    pressesSinceShown_ = 0;
    strayDoubleClick_ = false;
    QTableView::showEvent(event);
}

// If the first press fell on the button that opened the window, the count is 1 here and the event
// is dropped; two presses on the grid make it 2 and the signal goes out.
void DataGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The platform delivers a double click after its second press: the first is this grid's when it saw two.
    if (pressesSinceShown_ < 2) {
        strayDoubleClick_ = true;
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit gridDoubleClicked();
}

} // namespace r11::widgets

#pragma once
// The data grid: a table view over an in-memory dataset with eleven column
// slots (slot 0 the tick check box, 1 to 9 data, 10 a column kept hidden for
// the painting hook), titles centred, widths shared or sized to content,
// sorting by a click on a title, and a cell-painting hook.
//
// The grid's current row is the dataset's cursor: moving one moves the other.
// Cursor moves made in code reach the view when control returns to the event
// loop, so a walk over every row of a large result costs no view updates.
#include "datagridmodel.h"

#include <QColor>
#include <QTableView>
#include <array>
#include <functional>

class QSortFilterProxyModel;

namespace r11::widgets {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int kSlotCount = DataGridModel::kSlotCount;
    static constexpr int kTickWidth = 41;

    // What a cell-painting handler gets and may change.
    struct CellPaint {
        int slot = 0;
        int row = 0; // the row in result order
        bool selectedRow = false; // the grid's highlighted current row
        QColor textColor;
        QColor background;
        const DataGridModel *model = nullptr;
        // The display text of another slot of the same row.
        QString slotText(int otherSlot) const { return model->slotText(row, otherSlot); }
    };
    using CellPaintHandler = std::function<void(CellPaint &)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataset(data::Dataset *dataset);
    data::Dataset *dataset() const { return model_->dataset(); }
    DataGridModel *gridModel() const { return model_; }

    // Column slots.
    void setSlotField(int slot, const QString &fieldName) { model_->setSlotField(slot, fieldName); }
    QString slotField(int slot) const { return model_->slotField(slot); }
    void setSlotTitle(int slot, const QString &title) { model_->setSlotTitle(slot, title); }
    void clearSlotTitle(int slot) { model_->clearSlotTitle(slot); }
    QString slotTitle(int slot) const { return model_->slotTitle(slot); }
    void setSlotVisible(int slot, bool visible);
    bool isSlotVisible(int slot) const;

    // Widths: shared (the visible columns fill the grid's width) or each column
    // sized to its content. The tick column keeps its own width either way.
    void setSharedColumnWidths(bool shared);
    bool sharedColumnWidths() const { return shared_; }

    // Sorting by a slot, as a click on its title does; clearSort goes back to
    // result order. The current row stays the same row.
    void sortBySlot(int slot, Qt::SortOrder order);
    void clearSort();
    bool isSorted() const { return proxy_ != nullptr; }
    int sortSlot() const { return isSorted() ? sortSlot_ : -1; }

    // Current row, in display order. gotoFirst/gotoNext report whether the
    // current row moved (false on an empty grid or at the last row).
    bool gotoFirst();
    bool gotoNext();
    int currentRow() const; // result order; -1 when none
    int displayRowOf(int row) const; // result order -> display order
    int rowAtDisplay(int displayRow) const; // display order -> result order
    // The cell's rectangle in the viewport (for a row in result order).
    QRect cellRect(int row, int slot) const;

    void setCellPaintHandler(CellPaintHandler handler) { paintHandler_ = std::move(handler); }
    const CellPaintHandler &cellPaintHandler() const { return paintHandler_; }

signals:
    // A double click anywhere in the grid's rows area, on a row or not.
    void gridDoubleClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A double click counts only when its first click was the grid's too: one
    // that began on the button that opened the grid's window is no choice.
    int pressesSinceShown_ = 0;
    bool strayDoubleClick_ = false; // its release is not a click either

    void attachModel(QAbstractItemModel *model);
    void applyColumnLayout();
    void datasetCurrentChanged();
    void applyDatasetCurrent();
    void viewCurrentChanged(const QModelIndex &current);
    void headerClicked(int section);

    DataGridModel *model_;
    QSortFilterProxyModel *proxy_ = nullptr;
    CellPaintHandler paintHandler_;
    std::array<bool, kSlotCount> visible_ {};
    bool shared_ = true;
    int sortSlot_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool syncing_ = false;
    bool syncPending_ = false;
};

} // namespace r11::widgets

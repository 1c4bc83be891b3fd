#pragma once
// The item model of the data grid: eleven fixed column slots over an
// in-memory dataset. Each slot is bound to a result column by name at run
// time; slot 0 is the tick column, a check box that stores "1" or "0" in its
// field through the dataset's edit and post. Rows are the dataset's rows in
// result order; the grid puts a sorting proxy on top only when asked to sort.
#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <optional>

namespace r11::data {
class Dataset;
}

namespace r11::widgets {

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 11;
    static constexpr int kTickSlot = 0;

    explicit DataGridModel(QObject *parent = nullptr);

    void setDataset(data::Dataset *dataset);
    data::Dataset *dataset() const { return dataset_; }

    // Binds a slot to the result column of that name (no regard to case); an
    // empty name unbinds it. A name the result lacks shows nothing.
    void setSlotField(int slot, const QString &fieldName);
    QString slotField(int slot) const;
    // The result column a slot shows, or -1.
    int slotColumn(int slot) const;

    // A title of its own (an empty one included) replaces the field name.
    void setSlotTitle(int slot, const QString &title);
    void clearSlotTitle(int slot);
    QString slotTitle(int slot) const;

    // The slot's value in a row as the grid shows it ("" when unbound).
    QString slotText(int row, int slot) const;
    bool isTicked(int row) const;
    // Orders two rows by the slot's raw values (nulls first, numbers as numbers).
    bool rowLessThan(int leftRow, int rightRow, int slot) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Slot {
        QString field;
        std::optional<QString> title;
        int column = -1; // resolved against the open result
    };

    void datasetOpened();
    void datasetClosed();
    void resolve(Slot &slot) const;

    data::Dataset *dataset_ = nullptr;
    std::array<Slot, kSlotCount> slots_;
    int rows_ = 0; // the row count the views know about
};

} // namespace r11::widgets

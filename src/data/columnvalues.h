#pragma once
// The values of one column of an in-memory dataset. A report repeats the
// texts of a lot, a chamber or a line on every row: each distinct text is
// kept once and rows refer to it; numbers are kept inline. Values come back
// as they went in (type, null), and a copy of a text shares its characters.
#include <QHash>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace r11::data {

class ColumnValues {
public:
    int size() const { return int(cells_.size()); }
    QVariant at(int row) const;
    void append(const QVariant &value);
    void set(int row, const QVariant &value);
    void clear();
    // Loading is over: the index used to find repeated texts goes.
    void finishLoading();

private:
    enum class Kind : std::uint8_t { Empty, Int, LongLong, Double, Shared };

    static Kind kindOf(const QVariant &value);
    std::uint64_t encode(const QVariant &value);
    std::uint32_t share(const QVariant &value);
    void makeShared();

    Kind kind_ = Kind::Empty;
    std::vector<std::uint64_t> cells_; // the number's bits, or an index into shared_
    std::vector<bool> nulls_; // only for numbers; empty until a null arrives
    QVector<QVariant> shared_; // distinct values of a Shared column
    QHash<QString, std::uint32_t> textIndex_;
    bool lookForRepeats_ = true;
};

} // namespace r11::data

#include "columnvalues.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstring>

namespace r11::data {

namespace {

std::uint64_t bitsOf(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

double doubleOf(std::uint64_t bits)
{
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Two values that a reader could not tell apart (a date's time spec included).
// Dates are compared by their fields: comparing local times as instants asks
// the system for its time zone on every row.
bool identical(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId() || a.isNull() != b.isNull())
        return false;
    if (a.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        if (x.timeSpec() != y.timeSpec() || x.date() != y.date() || x.time() != y.time())
            return false;
        switch (x.timeSpec()) {
        case Qt::OffsetFromUTC: return x.offsetFromUtc() == y.offsetFromUtc();
        case Qt::TimeZone: return x.timeZone() == y.timeZone();
        default: return true;
        }
    }
    return a == b;
}

// After this many rows a column whose texts hardly repeat (ear tags) stops
// looking for repeats: the index would cost more than it saves.
constexpr std::size_t kRepeatProbeRows = 1024;

} // namespace

ColumnValues::Kind ColumnValues::kindOf(const QVariant &value)
{
    if (!value.isValid())
        return Kind::Empty; // fits any column
    if (value.isNull())
        return Kind::Shared; // a null of a type keeps its type
    switch (value.typeId()) {
    case QMetaType::Int: return Kind::Int;
    case QMetaType::LongLong: return Kind::LongLong;
    case QMetaType::Double: return Kind::Double;
    default: return Kind::Shared;
    }
}

QVariant ColumnValues::at(int row) const
{
    const std::uint64_t cell = cells_[std::size_t(row)];
    switch (kind_) {
    case Kind::Empty: return {};
    case Kind::Shared: return shared_.at(qsizetype(cell));
    default: break;
    }
    if (!nulls_.empty() && nulls_[std::size_t(row)])
        return {};
    switch (kind_) {
    case Kind::Int: return int(std::int64_t(cell));
    case Kind::LongLong: return qlonglong(cell);
    default: return doubleOf(cell);
    }
}

std::uint32_t ColumnValues::share(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString && !value.isNull()) {
        const QString text = value.toString();
        if (lookForRepeats_) {
            if (const auto it = textIndex_.constFind(text); it != textIndex_.constEnd())
                return *it;
        }
        shared_.append(value);
        const auto index = std::uint32_t(shared_.size() - 1);
        if (lookForRepeats_)
            textIndex_.insert(text, index);
        return index;
    }
    // Other values (dates, nulls, bytes) repeat in runs: compare with the last one kept.
    if (!shared_.isEmpty() && identical(shared_.constLast(), value))
        return std::uint32_t(shared_.size() - 1);
    shared_.append(value);
    return std::uint32_t(shared_.size() - 1);
}

void ColumnValues::makeShared()
{
    std::vector<std::uint64_t> cells;
    cells.reserve(cells_.size());
    for (int row = 0; row < size(); ++row) {
        const QVariant v = at(row);
        cells.push_back(0);
        cells.back() = share(v);
    }
    kind_ = Kind::Shared;
    nulls_.clear();
    cells_ = std::move(cells);
}

std::uint64_t ColumnValues::encode(const QVariant &value)
{
    const Kind kind = kindOf(value);
    if (kind_ == Kind::Empty && kind != Kind::Empty) {
        // The first value decides how the column is kept; earlier rows were all null.
        const std::size_t earlier = cells_.size();
        kind_ = kind;
        if (kind_ == Kind::Shared) {
            cells_.assign(earlier, share(QVariant()));
        } else if (earlier > 0) {
            nulls_.assign(earlier, true);
        }
    }
    if (kind_ == Kind::Empty)
        return 0;
    if (kind_ != Kind::Shared && kind != Kind::Empty && kind != kind_)
        makeShared(); // a column of mixed types keeps each value as it came
    if (kind_ == Kind::Shared)
        return share(value);
    if (kind == Kind::Empty) {
        if (nulls_.empty())
            nulls_.assign(cells_.size() + 1, false);
        return 0;
    }
    switch (kind_) {
    case Kind::Int: return std::uint64_t(std::int64_t(value.toInt()));
    case Kind::LongLong: return std::uint64_t(value.toLongLong());
    default: return bitsOf(value.toDouble());
    }
}

void ColumnValues::append(const QVariant &value)
{
    const bool null = !value.isValid();
    const std::uint64_t cell = encode(value);
    cells_.push_back(cell);
    if (!nulls_.empty()) {
        nulls_.resize(cells_.size());
        nulls_.back() = null;
    }
    if (cells_.size() == kRepeatProbeRows && lookForRepeats_ && std::size_t(textIndex_.size()) > kRepeatProbeRows / 2) {
        lookForRepeats_ = false;
        textIndex_ = {};
    }
}

void ColumnValues::set(int row, const QVariant &value)
{
    const bool null = !value.isValid();
    const std::uint64_t cell = encode(value);
    cells_[std::size_t(row)] = cell;
    if (!nulls_.empty()) {
        nulls_.resize(cells_.size());
        nulls_[std::size_t(row)] = null;
    }
}

void ColumnValues::clear()
{
    *this = ColumnValues();
}

void ColumnValues::finishLoading()
{
    textIndex_ = {};
    lookForRepeats_ = false;
    cells_.shrink_to_fit();
    shared_.squeeze();
}

} // namespace r11::data

#pragma once
// Bands: horizontal strips of a report printed in a fixed order (page header,
// title, group headers, detail, group footers, summary, page footer); groups,
// which break on a field; and the sub-report, an item that stretches its band
// with a report of its own.
#include "item.h"

#include <functional>
#include <memory>
#include <vector>

namespace r11::banding {

class Pipeline;

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

class Band {
public:
    explicit Band(BandKind kind) : kind_(kind) {}
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    BandKind kind() const { return kind_; }

    QString name;
    double height = 0; // mm
    bool visible = true;
    QString traceName; // its token in the flow dump; empty: one made from its kind
    std::function<void()> beforePrint;

    template <class T, class... Args> T &add(Args &&...args)
    {
        items_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return static_cast<T &>(*items_.back());
    }
    const std::vector<std::unique_ptr<Item>> &items() const { return items_; }

    // A band with no height, no items and no event is left out of the flow.
    bool isUsed() const { return height > 0 || !items_.empty() || beforePrint; }

private:
    BandKind kind_;
    std::vector<std::unique_ptr<Item>> items_;
};

class Group {
public:
    explicit Group(const QString &field) : breakField(field) {}
    Group(const Group &) = delete;
    Group &operator=(const Group &) = delete;

    QString breakField;
    bool startNewPage = false; // each group starts on a fresh page
    bool reprintHeader = false; // the header repeats at the top of every further page of the group
    Band header {BandKind::GroupHeader};
    Band footer {BandKind::GroupFooter};
};

// A report inside a band: a title band printed once and a detail band per
// record of its own pipeline. It stretches its band downwards; kept together,
// it moves whole to the next page when it does not fit on the current one.
// An empty pipeline prints nothing. Its bands hold no counts or sub-reports.
class SubReport : public Item {
public:
    SubReport(const QRectF &r, Pipeline *source) : Item(r), pipeline(source) {}

    Pipeline *pipeline;
    bool keepTogether = true;
    Band title {BandKind::Title};
    Band detail {BandKind::Detail};

    void place(PlaceContext &) override {} // laid out by the engine
};

} // namespace r11::banding

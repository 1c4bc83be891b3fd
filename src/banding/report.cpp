/*
 * Runs a PageFlow over the report and decides where the finished pages go: into the cache, to a
 * caller's sink or into a separate vector.
 */
#include "report.h"

#include "pageflow.h"

namespace r11::banding {

Group &Report::addGroup(const QString &breakField)
{
    groups_.push_back(std::make_unique<Group>(breakField));
    return *groups_.back();
}

void Report::generate()
{
    pages_.clear();
    trace_.clear();
    try {
        PageFlow flow(
            *this, [this](Page &page) { pages_.push_back(std::move(page)); }, recordTrace ? &trace_ : nullptr);
        flow.run();
    } catch (...) {
        // Pages finished before the failure are dropped, so the cache never holds half a report.
        pages_.clear();
        throw;
    }
}

void Report::generate(const std::function<void(Page &)> &sink)
{
    // The trace is not kept apart: this overload, and generateApart() through it, resets it while
    // pages_ stays.
    trace_.clear();
    PageFlow flow(*this, sink, recordTrace ? &trace_ : nullptr);
    flow.run();
}

std::vector<Page> Report::generateApart()
{
    std::vector<Page> out;
    generate([&out](Page &page) { out.push_back(std::move(page)); });
    return out;
}

QString Report::flowDump() const
{
    QString out;
    int page = 0;
    for (const TraceEntry &e : trace_) {
        if (!out.isEmpty())
            out += e.page != page ? QStringLiteral(" | ") : QStringLiteral(" ");
        page = e.page;
        out += e.token;
    }
    return out;
}

} // namespace r11::banding

/*
 * Turns the rows of a pipeline into finished pages, measuring y_ in millimetres down from the top
 * of the paper. run() binds the items, then walks the rows and sends body bands through print(),
 * which changes page when needed and moves y_ on. Page headers, page footers and reprinted group
 * headers go straight to place(), so they cannot cause a page break themselves. Primitives gather
 * in graphics_ and texts_ until closePage() joins them and hands the page to the sink. An object
 * serves one run(): bind() appends to its lists and the page number is not reset.
 */
#include "pageflow.h"

#include "pipeline.h"

#include <map>
#include <type_traits>

namespace r11::banding {

namespace {

constexpr double kEpsilon = 1e-6;

// A line moves by both its ends; any other primitive must have a rect, or this does not compile.
void shift(Primitive &p, double dy)
{
    std::visit(
        [dy](auto &prim) {
            using T = std::decay_t<decltype(prim)>;
            if constexpr (std::is_same_v<T, LinePrim>) {
                prim.from.ry() += dy;
                prim.to.ry() += dy;
            } else {
                prim.rect.translate(0, dy);
            }
        },
        p);
}

// Rules that continue each other within a run of rules become one: the column
// rules of a page of detail bands are then one line per column, which keeps
// cached pages small. Only uninterrupted runs are merged, so nothing drawn
// between two rules can end up beneath a merged one.
void mergeRules(std::vector<Primitive> &graphics)
{
    std::vector<Primitive> out;
    out.reserve(graphics.size());
    std::map<std::pair<double, double>, size_t> columnEnds; // (x, width) -> rule in out
    for (Primitive &p : graphics) {
        auto *line = std::get_if<LinePrim>(&p);
        if (!line) {
            columnEnds.clear();
            out.push_back(std::move(p));
            continue;
        }
        if (line->from.x() == line->to.x()) {
            if (line->from.y() > line->to.y())
                std::swap(line->from, line->to);
            // Only rules with the same x and width join: 10 to 15 followed by 15 to 20 becomes one
            // rule from 10 to 20. A gap starts a new rule, which then replaces the old one as the
            // column's end.
            const auto key = std::make_pair(line->from.x(), line->widthPt);
            const auto it = columnEnds.find(key);
            if (it != columnEnds.end()) {
                auto &last = std::get<LinePrim>(out[it->second]);
                if (qAbs(last.to.y() - line->from.y()) < kEpsilon) {
                    last.to.setY(line->to.y());
                    continue;
                }
            }
            columnEnds[key] = out.size();
        }
        out.push_back(std::move(p));
    }
    graphics = std::move(out);
}

void fire(const std::function<void()> &event)
{
    if (event)
        event();
}

} // namespace

// Fields whose names differ only in case share one slot. Slots are handed out in order and never
// move, so an item can keep its number for the whole run.
int PageFlow::Binder::slot(const QString &field)
{
    const QString key = field.toUpper();
    const auto it = slots_.constFind(key);
    if (it != slots_.cend())
        return it.value();
    const int index = pipeline_ ? pipeline_->fieldIndex(field) : -1;
    if (index < 0)
        throw Error(QStringLiteral("Campo '%1' não encontrado.").arg(field));
    const int s = int(fields_.size());
    fields_.push_back(index);
    slots_.insert(key, s);
    return s;
}

void PageFlow::Binder::read(Row &row) const
{
    row.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
        row[i] = pipeline_->value(fields_[i]);
}

PageFlow::PageFlow(Report &report, const Sink &sink, std::vector<TraceEntry> *trace)
    : report_(report), sink_(sink), trace_(trace), binder_(report.pipeline)
{
    const PageSetup &setup = report_.page;
    // The lowest y a body band may reach: on A4 with 6.35 mm margins and a 10 mm footer, 297 -
    // 6.35 - 10 = 280.65.
    bodyBottom_ = setup.paper.height() - setup.margins.bottom();
    if (report_.pageFooter.isUsed())
        bodyBottom_ -= report_.pageFooter.height;
    // Taken once, so every page carries the same date even if generation runs past midnight.
    printDate_ = report_.clock ? report_.clock() : QDate::currentDate();
}

void PageFlow::bindBand(Band &band, Binder &binder, bool main)
{
    for (const auto &item : band.items()) {
        if (auto *sub = main ? dynamic_cast<SubReport *>(item.get()) : nullptr) {
            subReports_.insert(&band, sub); // its own bands bind to its own pipeline, later
            continue;
        }
        item->bind(binder);
        if (auto *count = main ? dynamic_cast<Count *>(item.get()) : nullptr)
            counts_.push_back(count);
    }
}

void PageFlow::bind()
{
    for (Band *band : {&report_.pageHeader, &report_.title, &report_.detail, &report_.summary, &report_.pageFooter})
        bindBand(*band, binder_);
    for (const auto &group : report_.groups()) {
        breakSlots_.push_back(binder_.slot(group->breakField));
        bindBand(group->header, binder_);
        bindBand(group->footer, binder_);
    }
    // The counts belong to the report and outlive this object, so values left by an earlier
    // generation must be cleared.
    for (Count *count : counts_)
        count->value = 0;
    groupRows_.assign(report_.groups().size(), Row());
    groupActive_.assign(report_.groups().size(), false);
}

QString PageFlow::tokenOf(const Band &band, const QString &fallback) const
{
    QString token = band.traceName.isEmpty() ? fallback : band.traceName;
    for (const auto &item : band.items())
        if (auto *count = dynamic_cast<const Count *>(item.get()); count && count->visible)
            token += QStringLiteral("(%1)").arg(count->value);
    return token;
}

void PageFlow::run()
{
    fire(report_.beforePrint);
    if (!report_.pipeline)
        throw Error(QStringLiteral("Relatório sem dados."));
    Pipeline &pipeline = *report_.pipeline;
    bind();
    pipeline.first();
    // openPage() is not used here, so this page has no header, title or footer.
    if (pipeline.eof()) {
        // Nothing to print: one blank page.
        page_ = Page {1, report_.page.paper, {}};
        if (report_.onStatus)
            report_.onStatus(QStringLiteral("Gerando página 1..."));
        sink_(page_);
        return;
    }
    const auto &groups = report_.groups();
    Row current;
    Row previous;
    binder_.read(current);
    openPage(current);
    print(report_.title, current, QStringLiteral("T"));
    for (size_t level = 0; level < groups.size(); ++level)
        startGroup(level, current);
    for (;;) {
        // Counts take in the row before its detail band prints, so that band already shows the
        // updated value.
        for (Count *count : counts_)
            count->accumulate(current);
        print(report_.detail, current, QStringLiteral("D"));
        pipeline.next();
        if (pipeline.eof())
            break;
        // The pipeline has already moved on, but the footers of ending groups still need the last
        // row of their group; the swap keeps it without copying.
        std::swap(previous, current);
        binder_.read(current);
        // The outermost changed level breaks all levels inside it, even those whose own value is
        // unchanged. With two groups and a change in the first, the order is G2F, G1F, G1H, G2H.
        size_t broken = groups.size();
        for (size_t level = 0; level < groups.size(); ++level) {
            const size_t s = size_t(breakSlots_[level]);
            if (current[s] != previous[s]) {
                broken = level;
                break;
            }
        }
        if (broken < groups.size()) {
            for (size_t level = groups.size(); level-- > broken;)
                endGroup(level, previous);
            for (size_t level = broken; level < groups.size(); ++level)
                startGroup(level, current);
        }
    }
    // The loop ended before the swap, so current is still the last row.
    for (size_t level = groups.size(); level-- > 0;)
        endGroup(level, current);
    print(report_.summary, current, QStringLiteral("SUM"));
    closePage();
}

void PageFlow::startGroup(size_t level, const Row &row)
{
    Group &group = *report_.groups()[level];
    for (Count *count : counts_)
        if (count->resetGroup == &group)
            count->value = 0;
    // A page without body bands is used as it is; otherwise the first group would leave a page
    // with only the title's headers behind.
    if (group.startNewPage && bodyOnPage_)
        newPage(row);
    print(group.header, row, QStringLiteral("G%1H").arg(level + 1));
    // Set only after the header is printed: if printing it opens a new page, openPage() does not
    // yet see the group as active and the header appears once, not twice.
    groupRows_[level] = row;
    groupActive_[level] = true;
}

void PageFlow::endGroup(size_t level, const Row &row)
{
    // The group stays active while its footer prints, so a footer pushed to a new page gets the
    // reprinted header above it.
    print(report_.groups()[level]->footer, row, QStringLiteral("G%1F").arg(level + 1));
    groupActive_[level] = false;
}

void PageFlow::openPage(const Row &row)
{
    ++pageNumber_;
    page_ = Page {pageNumber_, report_.page.paper, {}};
    graphics_.clear();
    texts_.clear();
    // Kept for the page footer, which prints from the row its page was opened with.
    pageRow_ = row;
    y_ = report_.page.margins.top();
    if (report_.onStatus)
        report_.onStatus(QStringLiteral("Gerando página %1...").arg(pageNumber_));
    Band &header = report_.pageHeader;
    if (header.isUsed()) {
        fire(header.beforePrint);
        if (header.visible) {
            place(header, row, y_, QStringLiteral("PH"));
            y_ += header.height;
        }
    }
    const auto &groups = report_.groups();
    for (size_t level = 0; level < groups.size(); ++level) {
        Band &band = groups[level]->header;
        if (!groupActive_[level] || !groups[level]->reprintHeader || !band.isUsed())
            continue;
        fire(band.beforePrint);
        if (band.visible) {
            // Uses the row the group started with, so the repeated header shows the same values as
            // the first one.
            place(band, groupRows_[level], y_, QStringLiteral("G%1H").arg(level + 1));
            y_ += band.height;
        }
    }
    // Headers do not count as body. This is what lets an oversized band print on a fresh page
    // instead of asking for another.
    bodyOnPage_ = false;
}

void PageFlow::closePage()
{
    Band &footer = report_.pageFooter;
    if (footer.isUsed()) {
        fire(footer.beforePrint);
        if (footer.visible)
            place(footer, pageRow_, report_.page.paper.height() - report_.page.margins.bottom() - footer.height,
                QStringLiteral("PF"));
    }
    // Must run before graphics and texts are joined, since a text between two rules would end the
    // run and prevent merging.
    mergeRules(graphics_);
    const size_t graphicsCount = graphics_.size();
    const size_t textCount = texts_.size();
    page_.items.reserve(graphicsCount + textCount);
    std::move(graphics_.begin(), graphics_.end(), std::back_inserter(page_.items));
    std::move(texts_.begin(), texts_.end(), std::back_inserter(page_.items));
    graphics_.clear();
    texts_.clear();
    graphics_.reserve(graphicsCount);
    texts_.reserve(textCount);
    // The sink may move the page's contents away; openPage() assigns a new Page before the next
    // use.
    sink_(page_);
}

void PageFlow::newPage(const Row &row)
{
    closePage();
    openPage(row);
}

bool PageFlow::fits(double height) const
{
    // The tolerance lets a band that ends exactly on bodyBottom_ fit despite rounding in the
    // summed heights.
    return y_ + height <= bodyBottom_ + kEpsilon;
}

void PageFlow::placeItems(Band &band, const Row &row, double left, double top, std::vector<Primitive> &graphics,
    std::vector<Primitive> &texts)
{
    PlaceContext ctx;
    ctx.origin = QPointF(left, top);
    ctx.row = &row;
    ctx.pageNumber = pageNumber_;
    ctx.printDate = printDate_;
    ctx.graphics = &graphics;
    ctx.texts = &texts;
    for (const auto &item : band.items())
        if (item->visible)
            item->place(ctx);
}

void PageFlow::place(Band &band, const Row &row, double top, const QString &token)
{
    placeItems(band, row, report_.page.margins.left(), top, graphics_, texts_);
    if (trace_)
        trace_->push_back(TraceEntry {pageNumber_, tokenOf(band, token), top});
}

void PageFlow::print(Band &band, const Row &row, const QString &token)
{
    if (!band.isUsed())
        return;
    // The event runs before visible, the sub-report and the height are looked at, so a handler can
    // still change them for this row. It also runs before any page change the band causes.
    fire(band.beforePrint);
    if (!band.visible)
        return;
    if (SubReport *sub = subReports_.value(&band); sub && sub->visible) {
        printStretching(band, *sub, row, token);
        return;
    }
    if (!fits(band.height) && bodyOnPage_)
        newPage(row);
    place(band, row, y_, token);
    y_ += band.height;
    bodyOnPage_ = true;
}

// The band's own items must fit above the sub-report; the sub-report follows,
// whole on this page when it fits, else whole on the next, and band by band
// only when it is taller than a page.
void PageFlow::printStretching(Band &band, SubReport &sub, const Row &row, const QString &token)
{
    // Laid out first because the result decides the height needed: without rows the band keeps its
    // designed height, otherwise only the part above the sub-report has to fit here.
    std::vector<Chunk> chunks = layoutSubReport(sub);
    const double fixedHeight = chunks.empty() ? band.height : sub.rect.top();
    if (!fits(fixedHeight) && bodyOnPage_)
        newPage(row);
    const double bandTop = y_;
    const int bandPage = pageNumber_;
    place(band, row, bandTop, token);
    bodyOnPage_ = true;
    if (chunks.empty()) {
        y_ = bandTop + band.height;
        return;
    }
    double total = 0;
    for (const Chunk &chunk : chunks)
        total += chunk.height;
    y_ = bandTop + sub.rect.top();
    // When the whole is taller than a page it still starts on a new one, then the loop below
    // splits it between bands.
    if (sub.keepTogether && !fits(total))
        newPage(row);
    for (Chunk &chunk : chunks) {
        if (!fits(chunk.height) && bodyOnPage_)
            newPage(row);
        for (Primitive &p : chunk.graphics) {
            // Chunks were laid out with their top at 0, so adding y_ gives the position on the
            // page.
            shift(p, y_);
            graphics_.push_back(std::move(p));
        }
        for (Primitive &p : chunk.texts) {
            shift(p, y_);
            texts_.push_back(std::move(p));
        }
        if (trace_)
            trace_->push_back(TraceEntry {pageNumber_, chunk.token, y_});
        y_ += chunk.height;
        bodyOnPage_ = true;
    }
    // bandTop means nothing on a later page. For a band at 50 with height 30, a sub-report ending
    // at 65 leaves y_ at 80, and one ending at 95 leaves it at 95.
    if (pageNumber_ == bandPage)
        y_ = std::max(y_, bandTop + band.height); // the band is at least as tall as designed
}

// Walks the sub-report's pipeline from its first row each time the band prints, and turns each
// visible band into a chunk not yet tied to a vertical position. No pipeline or no rows gives no
// chunks, not even the title.
std::vector<PageFlow::Chunk> PageFlow::layoutSubReport(SubReport &sub)
{
    std::vector<Chunk> chunks;
    if (!sub.pipeline)
        return chunks;
    Pipeline &pipeline = *sub.pipeline;
    Binder binder(&pipeline);
    bindBand(sub.title, binder, false);
    bindBand(sub.detail, binder, false);
    pipeline.first();
    if (pipeline.eof())
        return chunks;
    const double left = report_.page.margins.left() + sub.rect.left();
    Row row;
    binder.read(row);
    // Captures row by reference, so each call places the values read last; the title therefore
    // shows the first row.
    auto add = [&](Band &band, const QString &token) {
        if (!band.isUsed())
            return;
        fire(band.beforePrint);
        if (!band.visible)
            return;
        Chunk chunk;
        chunk.height = band.height;
        placeItems(band, row, left, 0, chunk.graphics, chunk.texts);
        chunk.token = trace_ ? tokenOf(band, token) : QString();
        chunks.push_back(std::move(chunk));
    };
    add(sub.title, QStringLiteral("ST"));
    while (!pipeline.eof()) {
        binder.read(row);
        add(sub.detail, QStringLiteral("SD"));
        pipeline.next();
    }
    return chunks;
}

} // namespace r11::banding

/*
 * Shows one page of a report at a time in a scroll area, and starts the report's generation and
 * printing. Page moves end in showPage, which limits the number to the pages there are, lays the
 * page out, repaints and announces the change. layoutPage turns the zoom setting into scale_ and
 * the scroll bar ranges, and painting reads both, so a change of report, page or zoom must lay out
 * before it repaints. Page numbers count from 1, and 0 means that no page is shown.
 */
#include "reportviewer.h"

#include "banding/pagedreport.h"
#include "printflow.h"
#include "widgets/waitcursor.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <algorithm>

namespace r11::preview {

namespace {

constexpr int pageSpace = 30; // empty pixels around the page
constexpr int scrollStep = 16;

} // namespace

ReportViewer::ReportViewer(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The page keys reach the viewer through the window's page box.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Dark); // the button-shadow colour
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(scrollStep);
    horizontalScrollBar()->setSingleStep(scrollStep);
}

void ReportViewer::setReport(banding::PagedReport *report)
{
    // Painting and page counts read through this pointer, so the report must stay alive until
    // another one or null is set.
    report_ = report;
    current_ = 0;
    layoutPage();
    viewport()->update();
}

int ReportViewer::pageCount() const
{
    return report_ ? int(report_->pages().size()) : 0;
}

const banding::Page *ReportViewer::currentPage() const
{
    // Page 0 and a page beyond a list that has since shrunk both give null, which callers must
    // check.
    if (current_ < 1 || current_ > pageCount())
        return nullptr;
    return &report_->pages()[std::size_t(current_ - 1)];
}

void ReportViewer::generatePages()
{
    if (!report_)
        return;
    // While it generates, the engine's own status texts are the viewer's.
    const auto restoreStatus
        = qScopeGuard([report = report_, previous = report_->onStatus] { report->onStatus = previous; });
    // The handler captures this viewer; the guard above puts the previous one back on a throw too,
    // so the report does not keep it.
    report_->onStatus = [this](const QString &text) { setStatus(text); };
    try {
        widgets::WaitCursor wait;
        report_->generate();
    } catch (...) {
        // With page 0 nothing of a failed run is painted; the exception still goes on to the
        // caller.
        current_ = 0;
        layoutPage();
        viewport()->update();
        setStatus(QString());
        throw;
    }
    showPage(1);
}

void ReportViewer::print()
{
    if (!report_)
        return;
    // The pages on screen stay through a print (generated apart for the
    // printer); the page and its status are shown again afterwards.
    struct Refresh {
        ReportViewer *viewer;
        ~Refresh()
        {
            // Runs after a print, a cancel or a throw alike. If page 5 was shown and 3 pages
            // remain, page 3 is shown and pageChanged is emitted. Unlike showPage, this leaves the
            // scroll position alone.
            const int before = viewer->current_;
            const int count = viewer->pageCount();
            viewer->current_ = count == 0 ? 0 : std::clamp(before, 1, count);
            viewer->layoutPage();
            viewer->viewport()->update();
            if (viewer->current_ != before)
                emit viewer->pageChanged();
            viewer->updatePageStatus();
        }
    } refresh {this};
    // The pages on show are the report's: the dialog offers them as its range.
    printReport(*report_, window(), current_ > 0 ? pageCount() : 0);
}

void ReportViewer::firstPage()
{
    gotoPage(1);
}

void ReportViewer::priorPage()
{
    // On page 1 this asks for page 0, which showPage turns back into 1.
    gotoPage(current_ - 1);
}

void ReportViewer::nextPage()
{
    gotoPage(current_ + 1);
}

void ReportViewer::lastPage()
{
    gotoPage(pageCount());
}

void ReportViewer::gotoPage(int n)
{
    if (pageCount() == 0)
        return;
    showPage(n);
}

void ReportViewer::showPage(int n)
{
    const int count = pageCount();
    // Of 10 pages, 0 gives 1 and 12 gives 10. An empty report is handled apart because std::clamp
    // needs its lower bound not above the upper one.
    current_ = count == 0 ? 0 : std::clamp(n, 1, count);
    layoutPage();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    // Emitted after the page and layout are set, so slots read the new state, and also when the
    // number stays the same.
    emit pageChanged();
    updatePageStatus();
}

void ReportViewer::updatePageStatus()
{
    const int count = pageCount();
    setStatus(
        count == 0 ? QStringLiteral("Nenhuma página") : QStringLiteral("Página %1 de %2").arg(current_).arg(count));
}

void ReportViewer::setStatus(const QString &status)
{
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged(status_);
}

void ReportViewer::setZoomSetting(ZoomSetting setting)
{
    zoomSetting_ = setting;
    layoutPage();
    viewport()->update();
}

void ReportViewer::setZoomPercentage(int percent)
{
    // At least 1 percent keeps scale_ above zero.
    percent_ = std::max(1, percent);
    zoomSetting_ = ZoomSetting::Percentage;
    layoutPage();
    viewport()->update();
}

int ReportViewer::zoomPercentage() const
{
    // The inverse of the Percentage case in layoutPage: at 96 dpi, about 3.78 pixels per
    // millimetre gives 100. For the fitted settings it tells the percentage they came to.
    return qRound(scale_ * 25.4 / logicalDpiX() * 100);
}

double ReportViewer::pixelsPerMm() const
{
    return scale_;
}

QSizeF ReportViewer::pageSizeMm() const
{
    const banding::Page *page = currentPage();
    // Without a page the layout works on an A4 sheet, so its divisions have a real size.
    return page ? page->size : QSizeF(210, 297);
}

void ReportViewer::layoutPage()
{
    const QSizeF mm = pageSizeMm();
    // The size without scroll bars, so the result does not depend on which bars happen to be
    // visible now.
    const QSize full = maximumViewportSize();
    const int bar = verticalScrollBar()->sizeHint().width();
    const int space = 2 * pageSpace;
    switch (zoomSetting_) {
    case ZoomSetting::PageWidth:
        // In an 800 by 600 view, A4 gets 740 / 210 = 3.52 and is then too tall, so a 16 pixel bar
        // lowers it to 724 / 210 = 3.45.
        scale_ = std::max(1, full.width() - space) / mm.width();
        if (mm.height() * scale_ + space > full.height()) // the vertical bar takes its width
            scale_ = std::max(1, full.width() - bar - space) / mm.width();
        break;
    case ZoomSetting::WholePage:
        scale_ = std::min(
            std::max(1, full.width() - space) / mm.width(), std::max(1, full.height() - space) / mm.height());
        break;
    case ZoomSetting::Percentage: scale_ = logicalDpiX() / 25.4 * percent_ / 100.0; break;
    }

    const QSize content(qRound(mm.width() * scale_) + space, qRound(mm.height() * scale_) + space);
    bool needV = content.height() > full.height();
    bool needH = content.width() > full.width() - (needV ? bar : 0);
    // Each bar takes room from the other direction, so height is checked again. With 16 pixel
    // bars, content of 810 by 590 in 800 by 600 first needs only the horizontal bar, which leaves
    // 584 pixels of height and so calls for the vertical one.
    needV = needV || content.height() > full.height() - (needH ? bar : 0);
    const QSize visible(full.width() - (needV ? bar : 0), full.height() - (needH ? bar : 0));
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - visible.width()));
    horizontalScrollBar()->setPageStep(visible.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - visible.height()));
    verticalScrollBar()->setPageStep(visible.height());
}

// The page in viewport pixels, at the scale and scroll ranges layoutPage left. Scrolled to the
// start, a large page begins pageSpace pixels in; scrolled to the end, the same space follows it.
QRect ReportViewer::pageRect() const
{
    const QSizeF mm = pageSizeMm();
    const QSize page(qRound(mm.width() * scale_), qRound(mm.height() * scale_));
    const QSize view = viewport()->size();
    // A page smaller than the view is centred; a larger one scrolls.
    const int x = page.width() + 2 * pageSpace <= view.width() ? (view.width() - page.width()) / 2
                                                               : pageSpace - horizontalScrollBar()->value();
    const int y = page.height() + 2 * pageSpace <= view.height() ? (view.height() - page.height()) / 2
                                                                 : pageSpace - verticalScrollBar()->value();
    return QRect(QPoint(x, y), page);
}

void ReportViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    const banding::Page *page = currentPage();
    if (!page)
        return;
    const QRect rect = pageRect();
    painter.fillRect(rect, palette().color(QPalette::Base)); // the window colour
    // Set before translating, as rect is in viewport coordinates; items reaching past the page
    // edge are cut off there.
    painter.setClipRect(rect);
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    banding::paintPage(painter, *page, scale_);
}

void ReportViewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutPage();
}

void ReportViewer::scrollContentsBy(int, int)
{
    viewport()->update();
}

} // namespace r11::preview

#pragma once
// Shows one page at a time of a report's generated pages, drawn by the page
// renderer at the chosen zoom, with 30 pixels of space around the page. The
// scroll bars keep Qt's meaning: position 0 is the top (left) and the largest
// position is the range minus the visible size.
#include <QAbstractScrollArea>
#include <QString>

namespace r11::banding {
class PagedReport;
struct Page;
} // namespace r11::banding

namespace r11::preview {

class ReportViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomSetting { PageWidth, WholePage, Percentage };

    explicit ReportViewer(QWidget *parent = nullptr);

    // The report whose pages are shown once generated; not owned.
    void setReport(banding::PagedReport *report);
    banding::PagedReport *report() const { return report_; }

    // Generates the report's pages and shows the first one. Failures are
    // thrown (r11::Error); the viewer then shows no page.
    void generatePages();
    // The absolute number of the page shown; 0 while there is none.
    int currentPageNumber() const { return current_; }
    int pageCount() const;

    QString status() const { return status_; }

    ZoomSetting zoomSetting() const { return zoomSetting_; }
    void setZoomSetting(ZoomSetting setting);
    // The zoom as a whole percentage of the page's real size on screen.
    int zoomPercentage() const;
    // Sets a fixed percentage (and so the Percentage setting).
    void setZoomPercentage(int percent);
    // Device pixels per millimetre at the current zoom.
    double pixelsPerMm() const;

public slots:
    // Prints the report through the print flow (the print dialog first).
    // Failures are thrown, as by generatePages().
    void print();

    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    // Shows absolute page n, brought into 1..pageCount().
    void gotoPage(int n);

signals:
    void pageChanged();
    void statusChanged(const QString &status);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    const banding::Page *currentPage() const;
    void showPage(int n);
    void setStatus(const QString &status);
    void updatePageStatus();
    void layoutPage();
    QSizeF pageSizeMm() const;
    QRect pageRect() const;

    banding::PagedReport *report_ = nullptr;
    int current_ = 0;
    QString status_;
    ZoomSetting zoomSetting_ = ZoomSetting::PageWidth;
    int percent_ = 100;
    double scale_ = 1; // pixels per millimetre
};

} // namespace r11::preview

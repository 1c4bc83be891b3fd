#pragma once
// The window in which a generated report is shown on screen: page through it,
// jump to a page by number, zoom, print and close. The report's pages are
// generated the first time the page box receives the focus.
#include <QDialog>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace r11::banding {
class PagedReport;
} // namespace r11::banding

namespace r11::widgets {
class NumericEdit;
} // namespace r11::widgets

namespace r11::preview {

class ReportViewer;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    // Shows the report (its device already set to the screen) in this window,
    // modally and maximised; returns when the window is closed. The caller
    // owns both the window and the report.
    void showReport(banding::PagedReport &report);

    // The report has been generated into the viewer during this showing.
    bool pagesGenerated() const { return generated_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void buildToolBar();
    void placePagingControls();
    // The page box takes the width of the report's last page number.
    void fitPageBox();
    void buildMenu();
    void connectHandlers();

    void prepareToShow();
    // The page box's first focus generates the pages, once per showing.
    void generatePagesOnce();
    // Goes to the page number typed in the page box.
    void goToTypedPage();
    // Keys in the page box; the key goes on to the box afterwards.
    void pageBoxKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void showCurrentPageNumber();
    void applyZoom(int index);

    bool generated_ = false;

    QWidget *toolBar = nullptr;
    QToolButton *closeButton = nullptr;
    QToolButton *printButton = nullptr;
    QFrame *toolBarSeparator = nullptr;
    QWidget *navigationArea = nullptr;
    QFrame *pagingGroup = nullptr;
    QLabel *pagingTitle = nullptr;
    QToolButton *firstPageButton = nullptr;
    QToolButton *priorPageButton = nullptr;
    widgets::NumericEdit *pageBox = nullptr;
    QToolButton *nextPageButton = nullptr;
    QToolButton *lastPageButton = nullptr;
    QFrame *zoomGroup = nullptr;
    QLabel *zoomTitle = nullptr;
    QComboBox *zoomBox = nullptr;
    ReportViewer *viewer = nullptr;
    QWidget *statusBar = nullptr;
    QLabel *statusLabel = nullptr;

    QMenu *contextMenu = nullptr;
    QAction *printAction = nullptr;
    QAction *menuSeparator = nullptr;
    QAction *goToPageAction = nullptr;
    QAction *zoomAction = nullptr;
    QAction *closeSeparator = nullptr;
    QAction *closeAction = nullptr;
};

} // namespace r11::preview

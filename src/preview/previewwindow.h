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

namespace r11::forms {

class ReportViewer;
class NumericEdit;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    // Shows the report (its device already set to the screen) in this window,
    // modally and maximised; returns when the window is closed. The caller
    // owns both the window and the report.
    void showReport(banding::PagedReport &report);

    void prepareToShow(QObject *sender);
    void firstPageClicked(QObject *sender);
    void priorPageClicked(QObject *sender);
    void nextPageClicked(QObject *sender);
    void lastPageClicked(QObject *sender);
    void pageBoxEntered(QObject *sender);
    void pageBoxExited(QObject *sender);
    // Keys in the page box; the key goes on to the box afterwards.
    void pageBoxKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void viewerPageChanged(QObject *sender);
    void viewerStatusChanged(QObject *sender);
    void zoomChosen(QObject *sender);
    void printClicked(QObject *sender);
    void closeClicked(QObject *sender);
    void printActionTriggered(QObject *sender);
    void goToPageActionTriggered(QObject *sender);
    void zoomActionTriggered(QObject *sender);
    void closeActionTriggered(QObject *sender);

    // The report has been generated into the viewer during this showing.
    bool generated = false;

    QWidget *toolBar = nullptr;
    QToolButton *closeButton = nullptr;
    QToolButton *printButton = nullptr;
    QFrame *toolBarSeparator = nullptr;
    QWidget *navigationArea = nullptr;
    QFrame *pagingGroup = nullptr;
    QLabel *pagingTitle = nullptr;
    QToolButton *firstPageButton = nullptr;
    QToolButton *priorPageButton = nullptr;
    NumericEdit *pageBox = nullptr;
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
};

} // namespace r11::forms

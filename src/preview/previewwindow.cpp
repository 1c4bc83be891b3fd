/*
 * Lays out the preview window and turns its buttons, menu, page box and zoom box into calls on the
 * report viewer, which holds the report and the current page. Commands go out through guarded
 * slots, and the viewer's signals bring back the status text and the page number. Pages are
 * generated when the page box is first entered after the window is shown, and the number typed
 * there is acted on when the box is left or Enter is pressed. showReport lends the viewer a report
 * for as long as the modal window is open.
 */
#include "previewwindow.h"

#include "banding/pagedreport.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/texts.h"
#include "reportviewer.h"
#include "widgets/formstyle.h"
#include "widgets/guard.h"
#include "widgets/numericedit.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

namespace r11::preview {

namespace {

// The zoom box's entries, in the order shown; the first is the default.
struct ZoomChoice {
    const char16_t *caption;
    int percent; // 0: page width, -1: whole page
};
// The page box as designed: wide enough for three digits. It widens to the
// report's last page number once the pages are generated.
constexpr int kPageBoxWidth = 34;

// The zoom box is filled in this order and applyZoom uses its index to look up this table, so a
// new entry needs no other change unless it goes first: prepareToShow selects entry 0.
constexpr ZoomChoice kZoomChoices[] = {
    {u"Largura da Página", 0},
    {u"Página Inteira", -1},
    {u"Tamanho Normal", 100},
    {u"10%", 10},
    {u"25%", 25},
    {u"50%", 50},
    {u"75%", 75},
    {u"100%", 100},
    {u"150%", 150},
};

// Painted from back to front: the body covers the lower edge of the sheet going in, and the sheet
// coming out covers the body.
QIcon printerIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::white);
    p.drawRect(7, 2, 10, 8); // paper going in
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(2, 9, 20, 9); // body
    p.setBrush(Qt::white);
    p.drawRect(6, 15, 12, 7); // paper coming out
    p.drawLine(8, 18, 15, 18);
    return QIcon(pixmap);
}

// Hands the title label back through `label`, because the title has a fixed geometry and no
// layout. Code that changes the panel's width must also resize the title to that width less 4, or
// it is no longer centred.
QFrame *groupPanel(QWidget *parent, int width, int height, const QString &title, QLabel *&label)
{
    auto *panel = new QFrame(parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFixedSize(width, height);
    label = new QLabel(title, panel);
    widgets::setNavyText(label);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(2, 3, width - 4, 14);
    return panel;
}

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    widgets::applyFormLook(this);
    setSizeGripEnabled(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The viewer does not exist yet while the tool bar is built, so nothing called from there may
    // use it; fitPageBox, which does, runs only on a page change.
    buildToolBar();
    column->addWidget(toolBar);

    viewer = new ReportViewer(this);
    viewer->setObjectName(QStringLiteral("viewer"));
    viewer->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
    column->addWidget(viewer, 1);

    statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFixedHeight(15);
    auto *statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    statusLabel = new QLabel(QStringLiteral("..."), statusBar);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setFont(widgets::formFont(true));
    statusLayout->addWidget(statusLabel, 1);
    column->addWidget(statusBar);

    buildMenu();
    // Last of the building steps, as it connects widgets of the tool bar, the viewer, the status
    // bar and the menu. Filling the boxes earlier also means that their first values set off no
    // handler.
    connectHandlers();

    // Normal geometry centred on the screen; showReport shows it maximised.
    resize(941, 658);
    // Centres on the parent's screen, or on the primary one without a parent. With no screen at
    // all the window stays where the system puts it.
    if (QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void PreviewWindow::buildToolBar()
{
    toolBar = new widgets::ToolBarStrip(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setFixedHeight(55);
    auto *bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(0, 2, 0, 3);
    bar->setSpacing(0);

    closeButton = widgets::makeCommandButton(
        toolBar, QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), QSize(65, 50));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    printButton = widgets::makeCommandButton(
        toolBar, QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"), QSize(65, 50));
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    printButton->setIcon(printerIcon());
    toolBarSeparator = new QFrame(toolBar);
    toolBarSeparator->setObjectName(QStringLiteral("toolBarSeparator"));
    toolBarSeparator->setFrameShape(QFrame::VLine);
    toolBarSeparator->setFrameShadow(QFrame::Sunken);
    toolBarSeparator->setFixedSize(8, 50);

    navigationArea = new QWidget(toolBar);
    navigationArea->setObjectName(QStringLiteral("navigationArea"));
    navigationArea->setFixedSize(543, 50);

    pagingGroup = groupPanel(navigationArea, 155, 49, QStringLiteral("Paginação"), pagingTitle);
    pagingGroup->setObjectName(QStringLiteral("pagingGroup"));
    pagingTitle->setObjectName(QStringLiteral("pagingTitle"));
    pagingGroup->move(0, 0);
    // The page box first: it is the first control the Tab key reaches.
    pageBox = new widgets::NumericEdit(pagingGroup);
    pageBox->setObjectName(QStringLiteral("pageBox"));
    firstPageButton = widgets::makeSpeedButton(pagingGroup, QStringLiteral("Primeira página"), 25, 25);
    firstPageButton->setObjectName(QStringLiteral("firstPageButton"));
    firstPageButton->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    priorPageButton = widgets::makeSpeedButton(pagingGroup, QStringLiteral("Página anterior"), 25, 25);
    priorPageButton->setObjectName(QStringLiteral("priorPageButton"));
    priorPageButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    nextPageButton = widgets::makeSpeedButton(pagingGroup, QStringLiteral("Próxima página"), 25, 25);
    nextPageButton->setObjectName(QStringLiteral("nextPageButton"));
    nextPageButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    lastPageButton = widgets::makeSpeedButton(pagingGroup, QStringLiteral("Última página"), 25, 25);
    lastPageButton->setObjectName(QStringLiteral("lastPageButton"));
    lastPageButton->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    firstPageButton->move(9, 20);
    priorPageButton->move(34, 20);
    // Starts one pixel after the prior page button, which ends at 34 + 25 = 59. Only the width of
    // this box changes later, and placePagingControls works out the rest from it.
    pageBox->setGeometry(60, 20, kPageBoxWidth, 24);

    pageBox->setToolTip(QStringLiteral("Ir para a página ..."));
    pageBox->setValueAlignment(Qt::AlignHCenter);
    pageBox->setDecimals(0);
    pageBox->setShowSeparator(true);
    QFont pageFont = widgets::formFont(true);
    pageFont.setPixelSize(13);
    pageBox->setFont(pageFont);
    pageBox->setValue(1);

    zoomGroup = groupPanel(navigationArea, 138, 49, QStringLiteral("Zoom"), zoomTitle);
    zoomGroup->setObjectName(QStringLiteral("zoomGroup"));
    zoomTitle->setObjectName(QStringLiteral("zoomTitle"));
    zoomGroup->move(157, 0);
    zoomBox = new QComboBox(zoomGroup);
    zoomBox->setObjectName(QStringLiteral("zoomBox"));
    zoomBox->setEditable(false);
    for (const ZoomChoice &zoom : kZoomChoices)
        zoomBox->addItem(QString::fromUtf16(zoom.caption));
    zoomBox->setToolTip(QStringLiteral("Zoom"));
    // 124 pixels fit the longest caption in the designed font; a wider font
    // widens the list and its group rather than cutting "Largura da Página".
    const int zoomWidth = std::max(124, zoomBox->sizeHint().width());
    zoomBox->setGeometry(7, 21, zoomWidth, 22);
    // The margins are 7 pixels on each side: the designed 124 gives 138, the width the group was
    // made with.
    zoomGroup->setFixedWidth(zoomWidth + 14);
    zoomTitle->resize(zoomGroup->width() - 4, zoomTitle->height());
    // Called once the zoom group has its final width, since the navigation area's width is derived
    // from it.
    placePagingControls();
    zoomBox->setMaxVisibleItems(int(std::size(kZoomChoices)));
    setTabOrder(pageBox, zoomBox);

    bar->addWidget(closeButton);
    bar->addWidget(printButton);
    bar->addWidget(toolBarSeparator);
    bar->addWidget(navigationArea);
    bar->addStretch(1);
}

// The controls after the page box follow its width: the next and last
// buttons, the paging group's edge, the zoom group beside it.
void PreviewWindow::placePagingControls()
{
    // With the box at its designed width of 34 this gives back the designed layout: its right edge
    // is at 94, the next button at 95, the last button at 120, the paging group is 155 wide and
    // the zoom group starts at 157. A box 10 pixels wider moves each of these by 10.
    const int boxRight = pageBox->x() + pageBox->width();
    nextPageButton->move(boxRight + 1, 20);
    lastPageButton->move(nextPageButton->x() + nextPageButton->width(), 20);
    pagingGroup->setFixedWidth(lastPageButton->x() + lastPageButton->width() + 10);
    pagingTitle->resize(pagingGroup->width() - 4, pagingTitle->height());
    zoomGroup->move(pagingGroup->width() + 2, 0);
    // The area keeps its designed 543 pixels while both groups fit and grows only when they do
    // not, so that the zoom group is not clipped.
    navigationArea->setFixedWidth(std::max(543, zoomGroup->x() + zoomGroup->width()));
}

void PreviewWindow::fitPageBox()
{
    // The box can also shrink again for a report with fewer pages, but not below its designed
    // width.
    const int width = std::max(kPageBoxWidth, pageBox->widthFor(viewer->pageCount()));
    if (width == pageBox->width())
        return;
    pageBox->resize(width, pageBox->height());
    placePagingControls();
}

void PreviewWindow::buildMenu()
{
    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("contextMenu"));
    printAction = contextMenu->addAction(QStringLiteral("Imprime"));
    printAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    menuSeparator = contextMenu->addSeparator();
    goToPageAction = contextMenu->addAction(QStringLiteral("Ir para página ..."));
    goToPageAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    zoomAction = contextMenu->addAction(QStringLiteral("Zoom"));
    zoomAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    closeSeparator = contextMenu->addSeparator();
    closeAction = contextMenu->addAction(QStringLiteral("Sair"));
    closeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    // On the window as well, so that the shortcuts work while it is active.
    addActions({printAction, goToPageAction, zoomAction, closeAction});
}

void PreviewWindow::connectHandlers()
{
    // The commands go straight to the viewer; each runs at an event boundary,
    // so that a failure shows in the general error box.
    const auto command = [this](void (ReportViewer::*slot)()) { return widgets::guardedSlot(viewer, slot, this); };
    connect(firstPageButton, &QToolButton::clicked, viewer, command(&ReportViewer::firstPage));
    connect(priorPageButton, &QToolButton::clicked, viewer, command(&ReportViewer::priorPage));
    connect(nextPageButton, &QToolButton::clicked, viewer, command(&ReportViewer::nextPage));
    connect(lastPageButton, &QToolButton::clicked, viewer, command(&ReportViewer::lastPage));
    connect(printButton, &QToolButton::clicked, viewer, command(&ReportViewer::print));
    connect(printAction, &QAction::triggered, viewer, command(&ReportViewer::print));
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    // Only moves the focus; the jump itself happens in goToTypedPage, once a number is typed and
    // the box is left or Enter is pressed.
    connect(goToPageAction, &QAction::triggered, pageBox, qOverload<>(&QWidget::setFocus));
    connect(zoomAction, &QAction::triggered, zoomBox, qOverload<>(&QWidget::setFocus));
    connect(viewer, &ReportViewer::statusChanged, statusLabel, &QLabel::setText);

    const auto handler = [this](void (PreviewWindow::*method)()) { return widgets::guardedSlot(this, method, this); };
    connect(pageBox, &widgets::NumericEdit::entered, this, handler(&PreviewWindow::generatePagesOnce));
    connect(pageBox, &widgets::NumericEdit::exited, this, handler(&PreviewWindow::goToTypedPage));
    connect(viewer, &ReportViewer::pageChanged, this, handler(&PreviewWindow::showCurrentPageNumber));
    // A lambda, because applyZoom needs the chosen index and `handler` takes only methods without
    // arguments.
    connect(zoomBox, &QComboBox::currentIndexChanged, this,
        [this](int index) { widgets::guarded([&] { applyZoom(index); }, this); });
    // Lets eventFilter see the keys before the box does, so that the report can be scrolled while
    // the focus stays in the box.
    pageBox->installEventFilter(this);
}

void PreviewWindow::showReport(banding::PagedReport &report)
{
    // The report must be set before exec, which shows the window and may at once lead to the pages
    // being generated.
    viewer->setReport(&report);
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
    // The viewer only borrows the report. The caller may destroy it after this call, so no pointer
    // to it may stay behind.
    viewer->setReport(nullptr);
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pageBox && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // An exception must not pass through Qt's event delivery, so a failure while turning a
        // page is dealt with here.
        widgets::guarded([&] { pageBoxKeyPressed(keyEvent->key(), keyEvent->modifiers()); }, this);
        return false; // the box still processes the key
    }
    return QDialog::eventFilter(watched, event);
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // Preparing again then would reset the zoom box and have the pages generated a second time.
    if (!event->spontaneous())
        prepareToShow();
    QDialog::showEvent(event);
}

void PreviewWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once, and the chosen action arrives later through its triggered signal.
    contextMenu->popup(event->globalPos());
    event->accept();
}

void PreviewWindow::prepareToShow()
{
    // Each new showing generates its pages afresh, even when the window object is used again.
    generated_ = false;
    // Without this, going back to the first entry would run applyZoom, which sets the viewer's
    // zoom and moves the focus while the window is still being shown.
    const QSignalBlocker quiet(zoomBox);
    zoomBox->setCurrentIndex(0);
}

void PreviewWindow::generatePagesOnce()
{
    if (generated_)
        return;
    viewer->generatePages();
    // Set only after success: if generatePages throws, the next entry into the box tries again.
    generated_ = true;
}

void PreviewWindow::goToTypedPage()
{
    int page = 0;
    try {
        // The value goes through its text form so that a fraction is refused rather than cut: 12
        // gives page 12, while 2.5 throws.
        page = parseInt(generalNumberText(pageBox->value()));
    } catch (const Error &) {
        // Not a page number (a pasted fraction): the box shows the page on
        // show again, selected, so the next digit typed replaces it.
        pageBox->setValue(viewer->currentPageNumber());
        // Both ways into this method, the exited signal and the Enter key, run inside a guard that
        // takes the error. The throw also keeps gotoPage from being called with page 0.
        throw;
    }
    viewer->gotoPage(page);
}

// Moves the report with keys typed in the page box. An arrow scrolls by one step and Page Up or
// Page Down by ten, and the page turns only when the view is already at that end. Scroll bars
// clamp what they are given, so no step checks the range.
void PreviewWindow::pageBoxKeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    QScrollBar *vertical = viewer->verticalScrollBar();
    QScrollBar *horizontal = viewer->horizontalScrollBar();
    const int bottom = vertical->maximum(); // the range minus the visible height
    // Control must be the only one of these modifiers, with no mouse button held. Ctrl+End goes to
    // the last page, but Ctrl+Shift+End just scrolls to the bottom of this one.
    const bool ctrl = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            == Qt::ControlModifier
        && QGuiApplication::mouseButtons() == Qt::NoButton;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: goToTypedPage(); break;
    case Qt::Key_PageUp:
        // On a page that fits the window the range is empty, so 0 is both top and bottom and
        // either key turns the page at once.
        if (vertical->value() == 0) {
            viewer->priorPage();
            // Read again rather than taken from `bottom`, as the page just turned to may have
            // another height. Landing at its foot lets the reader go on upwards.
            vertical->setValue(vertical->maximum());
        } else {
            // With a step of 20 and the view at 150 this asks for -50 and stops at 0; the next
            // Page Up then turns the page.
            vertical->setValue(vertical->value() - 10 * vertical->singleStep());
        }
        break;
    case Qt::Key_PageDown:
        if (vertical->value() == bottom) {
            viewer->nextPage();
            // The new page is read from its top, whatever its height.
            vertical->setValue(0);
        } else {
            vertical->setValue(vertical->value() + 10 * vertical->singleStep());
        }
        break;
    case Qt::Key_End:
        if (ctrl)
            viewer->lastPage();
        else
            vertical->setValue(bottom);
        break;
    case Qt::Key_Home:
        if (ctrl)
            viewer->firstPage();
        else
            vertical->setValue(0);
        break;
    case Qt::Key_Left: horizontal->setValue(horizontal->value() - horizontal->singleStep()); break;
    case Qt::Key_Up: vertical->setValue(vertical->value() - vertical->singleStep()); break;
    case Qt::Key_Right: horizontal->setValue(horizontal->value() + horizontal->singleStep()); break;
    case Qt::Key_Down: vertical->setValue(vertical->value() + vertical->singleStep()); break;
    default: break;
    }
}

void PreviewWindow::showCurrentPageNumber()
{
    // Widened first, so that a longer number has room when it is set.
    fitPageBox();
    pageBox->setValue(viewer->currentPageNumber());
}

void PreviewWindow::applyZoom(int index)
{
    // A combo box reports -1 when nothing is selected; the zoom then stays as it is, but the focus
    // still moves.
    if (index >= 0 && index < int(std::size(kZoomChoices))) {
        const int percent = kZoomChoices[index].percent;
        // Zero and negative entries are modes that follow the window's size, not percentages: -1
        // selects the whole page, while 25 is passed on as 25%.
        if (percent == 0)
            viewer->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
        else if (percent < 0)
            viewer->setZoomSetting(ReportViewer::ZoomSetting::WholePage);
        else
            viewer->setZoomPercentage(percent);
    }
    // Gives the keyboard back to the page box, whose event filter does the scrolling; left in the
    // zoom box, the arrow keys would change the zoom.
    pageBox->setFocus();
}

} // namespace r11::preview

// The dialog's window: its controls, captions, hints, menus, the wiring of
// every event to its handler, and the window's own events. The algorithms are
// in searchdialog.cpp.
#include "searchdialog.h"

#include "widgets/formstyle.h"
#include "widgets/guard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace r11::search {

namespace {

QToolButton *commandButton(QWidget *parent, const char *name, const QString &caption)
{
    QToolButton *button = widgets::makeCommandButton(parent, caption);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The options are bold at 85 percent of the default size, so 10 points become 8.5. Qt makes radio
// buttons with one parent exclude each other, so the three work as a group only while
// createControls gives them the same parent.
QRadioButton *caseOption(QWidget *parent, const char *name, const QString &caption)
{
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(QLatin1String(name));
    QFont f = r->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.85);
    r->setFont(f);
    return r;
}

// Three little tick boxes drawn as the bulk command leaves them.
QIcon bulkIcon(int pattern)
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        // The rows step down by 5.5: the boxes start at 1.5, 7 and 12.5, and the last ends at 17,
        // just inside the 18-pixel icon.
        const QRectF box(2.5, 1.5 + i * 5.5, 4.5, 4.5);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(box);
        // Pattern 0 ticks all three boxes, 1 ticks none, and 2 ticks the first and third (i = 0
        // and 2), a mixed state for the invert command.
        const bool ticked = pattern == 0 || (pattern == 2 && i % 2 == 0);
        if (ticked) {
            p.setPen(QPen(QColor(0, 110, 0), 1.4));
            // The tick is two strokes meeting near the bottom of the box. In the first row they
            // run from (3.3, 3.75) to (4.75, 5.4) and up to (8.2, 0.9), a little outside the box.
            p.drawLine(QPointF(box.left() + 0.8, box.center().y()), QPointF(box.center().x(), box.bottom() - 0.6));
            p.drawLine(QPointF(box.center().x(), box.bottom() - 0.6), QPointF(box.right() + 1.2, box.top() - 0.6));
        }
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.drawLine(QPointF(9.5, box.center().y()), QPointF(16.5, box.center().y()));
    }
    return QIcon(pm);
}

// The pattern sets only the picture. What a button does is decided in connectHandlers, so the
// pattern given here and the Tick value wired there must be kept in step by hand.
QToolButton *bulkButton(QWidget *parent, const char *name, const QString &hint, int pattern)
{
    QToolButton *button = widgets::makeSpeedButton(parent, hint, 24, 24);
    button->setObjectName(QLatin1String(name));
    button->setIcon(bulkIcon(pattern));
    button->setIconSize(QSize(18, 18));
    return button;
}

QAction *menuItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(key);
    // The keys are shown in the menu; the dialog handles them itself (keyPressEvent).
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

} // namespace

// Builds the window from top to bottom: command strip, search panel, grid, bulk bar, then the
// menus. The widgets belong to their Qt parents, which delete them with the dialog.
// connectHandlers uses the pointers set here and must run afterwards.
void SearchDialog::createControls()
{
    setObjectName(QStringLiteral("SearchDialog"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(526, 380);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    toolBar = new widgets::ToolBarStrip(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    auto *bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    okButton = commandButton(toolBar, "okButton", QStringLiteral("&OK"));
    cancelButton = commandButton(toolBar, "cancelButton", QStringLiteral("&Cancela"));
    auto *divider = new QFrame(toolBar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    findButton = commandButton(toolBar, "findButton", QStringLiteral("&Localizar"));
    findButton->setToolTip(QStringLiteral("Localiza um registro"));
    // The search box starts empty, so the button starts disabled; textChanged enables it later.
    findButton->setEnabled(false);
    bar->addWidget(okButton);
    bar->addWidget(cancelButton);
    bar->addWidget(divider);
    bar->addWidget(findButton);
    bar->addStretch();
    main->addWidget(toolBar);

    searchPanel = new QFrame(this);
    searchPanel->setObjectName(QStringLiteral("searchPanel"));
    searchPanel->setFrameShape(QFrame::StyledPanel);
    auto *panel = new QGridLayout(searchPanel);
    panel->setContentsMargins(4, 4, 4, 4);
    panel->setHorizontalSpacing(4);
    panel->setVerticalSpacing(3);
    columnBox = new QComboBox(searchPanel);
    columnBox->setObjectName(QStringLiteral("columnBox"));
    operatorBox = new QComboBox(searchPanel);
    operatorBox->setObjectName(QStringLiteral("operatorBox"));
    // The list order matters: defaultOperator counts these entries from 1, so its default 3 means
    // index 2, "Contendo". Reordering kOperators would change what a form's number preselects.
    operatorBox->addItems(kOperators);
    searchBox = new QLineEdit(searchPanel);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    // Replaces the line edit's built-in edit menu with a signal, which connectHandlers answers by
    // opening searchBoxMenu.
    searchBox->setContextMenuPolicy(Qt::CustomContextMenu);
    activeFilterPanel = new QFrame(searchPanel);
    activeFilterPanel->setObjectName(QStringLiteral("activeFilterPanel"));
    auto *activeRow = new QHBoxLayout(activeFilterPanel);
    activeRow->setContentsMargins(0, 0, 0, 0);
    activeBox = new QCheckBox(QStringLiteral("Ativos"), activeFilterPanel);
    activeBox->setObjectName(QStringLiteral("activeBox"));
    activeBox->setChecked(true);
    inactiveBox = new QCheckBox(QStringLiteral("Inativos"), activeFilterPanel);
    inactiveBox->setObjectName(QStringLiteral("inactiveBox"));
    activeRow->addWidget(activeBox);
    activeRow->addWidget(inactiveBox);
    activeRow->addStretch();
    auto *options = new QVBoxLayout;
    options->setSpacing(0);
    upperCaseOption = caseOption(searchPanel, "upperCaseOption", QStringLiteral("&Maiúsculas"));
    lowerCaseOption = caseOption(searchPanel, "lowerCaseOption", QStringLiteral("Mi&núsculas"));
    exactCaseOption = caseOption(searchPanel, "exactCaseOption", QStringLiteral("&Idêntico"));
    upperCaseOption->setChecked(true);
    options->addWidget(upperCaseOption);
    options->addWidget(lowerCaseOption);
    options->addWidget(exactCaseOption);
    panel->addWidget(columnBox, 0, 0);
    panel->addWidget(operatorBox, 0, 1);
    panel->addWidget(searchBox, 1, 0, 1, 2);
    panel->addWidget(activeFilterPanel, 2, 0, 1, 2);
    // The options take a third column across all three rows. Its stretch stays 0, so extra width
    // goes to the two combo boxes in the ratio 3 to 2.
    panel->addLayout(options, 0, 2, 3, 1, Qt::AlignTop);
    panel->setColumnStretch(0, 3);
    panel->setColumnStretch(1, 2);
    main->addWidget(searchPanel);

    grid = new widgets::DataGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setDataset(&rows);
    grid->setSlotVisible(ActiveFlagSlot, false);
    // Only the grid has a stretch factor, so it takes the height gained when the window grows.
    main->addWidget(grid, 1);

    tickBar = new QFrame(this);
    tickBar->setObjectName(QStringLiteral("tickBar"));
    tickBar->setFrameShape(QFrame::StyledPanel);
    auto *bulk = new QHBoxLayout(tickBar);
    bulk->setContentsMargins(2, 2, 2, 2);
    tickAllButton = bulkButton(tickBar, "tickAllButton", QStringLiteral("Selecionar Todos"), 0);
    untickAllButton = bulkButton(tickBar, "untickAllButton", QStringLiteral("Desmarcar Todos"), 1);
    invertTicksButton = bulkButton(tickBar, "invertTicksButton", QStringLiteral("Inverter Seleção"), 2);
    bulk->addWidget(tickAllButton);
    bulk->addWidget(untickAllButton);
    bulk->addWidget(invertTicksButton);
    bulk->addStretch();
    main->addWidget(tickBar);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("contextMenu"));
    findAction = menuItem(contextMenu, "findAction", QStringLiteral("&Localizar"), QKeySequence(Qt::Key_F3));
    menuSeparator = contextMenu->addSeparator();
    menuSeparator->setObjectName(QStringLiteral("menuSeparator"));
    okAction = menuItem(contextMenu, "okAction", QStringLiteral("OK"), QKeySequence(Qt::Key_Enter));
    cancelAction = menuItem(contextMenu, "cancelAction", QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    searchBoxMenu = new QMenu(searchBox);
    searchBoxMenu->setObjectName(QStringLiteral("searchBoxMenu"));
    findInBoxAction
        = menuItem(searchBoxMenu, "findInBoxAction", QStringLiteral("Localizar"), QKeySequence(Qt::Key_Enter));

    // Alt and the underlined letter click at once, from whichever control has
    // the focus (the command buttons are bound where they are made).
    for (QAbstractButton *button :
        std::initializer_list<QAbstractButton *> {upperCaseOption, lowerCaseOption, exactCaseOption})
        widgets::bindAccessKey(button);
}

// Run this once: a second call would add second connections, and one click would then run its
// handler twice.
void SearchDialog::connectHandlers()
{
    // Makes one click handler per bulk command. The returned lambda copies tick, because the
    // factory's argument is gone by the time of the click; the inner one borrows it by reference,
    // so it must be run before the handler returns.
    const auto tickCommand
        = [this](Tick tick) { return [this, tick] { widgets::guarded([&] { bulkTick(tick); }, this); }; };
    // accept and reject both end in done(), so the buttons, the menu and the keys share one
    // closing path.
    connect(okButton, &QToolButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QToolButton::clicked, this, &QDialog::reject);
    connect(findButton, &QToolButton::clicked, this, &SearchDialog::searchAsUserAction);
    // The text is tested untrimmed, so a single space already enables the button. F3 and Enter
    // call the search directly and do not depend on this state.
    connect(searchBox, &QLineEdit::textChanged, this,
        [this](const QString &text) { findButton->setEnabled(!text.isEmpty()); });
    // Lets eventFilter see the key presses of the box before the box itself handles them.
    searchBox->installEventFilter(this);
    // The signal gives a position inside the search box, while exec needs screen coordinates.
    connect(searchBox, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { searchBoxMenu->exec(searchBox->mapToGlobal(pos)); });
    // clicked, not toggled: the show event sets the boxes without searching.
    connect(activeBox, &QCheckBox::clicked, this, &SearchDialog::activeFilterClicked);
    connect(inactiveBox, &QCheckBox::clicked, this, &SearchDialog::activeFilterClicked);
    connect(grid, &widgets::DataGrid::gridDoubleClicked, this, &SearchDialog::gridDoubleClicked);
    grid->setCellPaintHandler([this](widgets::DataGrid::CellPaint &cell) { paintCell(cell); });
    connect(tickAllButton, &QToolButton::clicked, this, tickCommand(Tick::All));
    connect(untickAllButton, &QToolButton::clicked, this, tickCommand(Tick::None));
    connect(invertTicksButton, &QToolButton::clicked, this, tickCommand(Tick::Invert));
    connect(findAction, &QAction::triggered, this, &SearchDialog::searchAsUserAction);
    connect(okAction, &QAction::triggered, this, &QDialog::accept);
    connect(cancelAction, &QAction::triggered, this, &QDialog::reject);
    connect(findInBoxAction, &QAction::triggered, this, &SearchDialog::findInBoxActionTriggered);
}

// --- Window events ----------------------------------------------------------------

void SearchDialog::done(int r)
{
    // Closing is never refused; without OK the record is reset at once.
    if (r != QDialog::Accepted)
        resetParameters();
    // The base call hides the dialog and ends its modal loop, so the reset above is complete
    // before the caller goes on. After OK the record is still intact at this point.
    QDialog::done(r);
}

void SearchDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Preparing again then would disturb a lookup in progress, so only a show made by
    // the program counts.
    if (!event->spontaneous())
        prepareToShow();
}

// The keys handled here return without calling the base class, so QDialog's own treatment of Enter
// (clicking a default button) and Escape does not run as well.
void SearchDialog::keyPressEvent(QKeyEvent *event)
{
    // The keys the window's menu shows; they reach here when no control used them.
    switch (event->key()) {
    case Qt::Key_F3: searchAsUserAction(); return;
    // Return is the main key and Enter the one on the keypad. Both close with OK here, while in
    // the search box they search, since eventFilter takes them first.
    case Qt::Key_Return:
    case Qt::Key_Enter: accept(); return;
    case Qt::Key_Escape: reject(); return;
    default: QDialog::keyPressEvent(event);
    }
}

// A right click on the search box opens its own menu instead, because its context menu policy
// keeps the event from getting here.
void SearchDialog::contextMenuEvent(QContextMenuEvent *event)
{
    contextMenu->exec(event->globalPos());
}

bool SearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == searchBox && event->type() == QEvent::KeyPress) {
        // The cast is valid because the type was checked to be KeyPress.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            searchAsUserAction();
            return true; // one search per Enter, and no OK after it
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace r11::search

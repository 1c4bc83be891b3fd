// The dialog's window: its controls, captions, hints, menus, the wiring of
// every event to its handler, and the window's own events. The algorithms are
// in tf_pesquisaglobal7report.cpp.
#include "tf_pesquisaglobal7report.h"

#include "forms/formstyle.h"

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

const QColor kNavy(0, 0, 128);

// Builds one flat, text-only command with a bold navy caption. Its access key is bound not here
// but for the whole group at the end of createControls, so a new toolbar button belongs in that
// list too.
QToolButton *toolBarButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption); // the ampersand gives the access key
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    QPalette p = b->palette();
    p.setColor(QPalette::Active, QPalette::ButtonText, kNavy); // a disabled button keeps the grey
    // Without the Inactive group the captions would lose the navy whenever another window is
    // active.
    p.setColor(QPalette::Inactive, QPalette::ButtonText, kNavy);
    b->setPalette(p);
    return b;
}

// The caller must pass the same parent for all three options: Qt's radio buttons exclude only
// their siblings, and no QButtonGroup is used.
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
        // Row i starts 5.5 lower than the one before. For i = 1 the box runs from 7 to 11.5,
        // leaving a gap of 1 to the boxes above and below.
        const QRectF box(2.5, 1.5 + i * 5.5, 4.5, 4.5);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(box);
        // Ticks by row for each pattern: 0 gives yes, yes, yes; 1 gives no, no, no; 2 gives yes,
        // no, yes. A number other than these draws empty boxes, like 1.
        const bool ticked = pattern == 0 || (pattern == 2 && i % 2 == 0);
        if (ticked) {
            p.setPen(QPen(QColor(0, 110, 0), 1.4));
            // A short stroke down from the left side, then a long one up past the right edge; both
            // use the same middle point so that they join.
            p.drawLine(QPointF(box.left() + 0.8, box.center().y()), QPointF(box.center().x(), box.bottom() - 0.6));
            p.drawLine(QPointF(box.center().x(), box.bottom() - 0.6), QPointF(box.right() + 1.2, box.top() - 0.6));
        }
        p.setPen(QPen(QColor(90, 90, 90), 1));
        // The line standing for the row's text starts at 9.5, clear of the tick, which reaches out
        // to 8.2.
        p.drawLine(QPointF(9.5, box.center().y()), QPointF(16.5, box.center().y()));
    }
    return QIcon(pm);
}

QToolButton *bulkButton(QWidget *parent, const char *name, const QString &hint, int pattern)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setIcon(bulkIcon(pattern));
    b->setIconSize(QSize(18, 18));
    return b;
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

// Creates the controls in window order and hands each to a Qt parent, which frees it. It sets
// starting states and connects nothing, so the first setChecked and setEnabled calls run no
// handler as long as connectHandlers comes after; that method needs these pointers set anyway.
void TF_PesquisaGlobal7Report::createControls()
{
    setObjectName(QStringLiteral("F_PesquisaGlobal7Report"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(526, 380);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // A plain child frame does not paint its Window colour by itself; without this the white set
    // below would not show.
    ToolBar1->setAutoFillBackground(true);
    QPalette white = ToolBar1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ToolBar1->setPalette(white);
    auto *bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    B_OK = toolBarButton(ToolBar1, "B_OK", QStringLiteral("&OK"));
    B_Cancela = toolBarButton(ToolBar1, "B_Cancela", QStringLiteral("&Cancela"));
    auto *divider = new QFrame(ToolBar1);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    B_Localiza = toolBarButton(ToolBar1, "B_Localiza", QStringLiteral("&Localizar"));
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    bar->addWidget(B_OK);
    bar->addWidget(B_Cancela);
    bar->addWidget(divider);
    bar->addWidget(B_Localiza);
    bar->addStretch();
    main->addWidget(ToolBar1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *panel = new QGridLayout(Panel1);
    panel->setContentsMargins(4, 4, 4, 4);
    panel->setHorizontalSpacing(4);
    panel->setVerticalSpacing(3);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(kOperadores);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    // With this policy the line edit emits customContextMenuRequested in place of opening its
    // standard menu, so the right click can show PopupMenu2.
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    pnlAtivo = new QFrame(Panel1);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    auto *ativo = new QHBoxLayout(pnlAtivo);
    ativo->setContentsMargins(0, 0, 0, 0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    ativo->addWidget(chkAtivos);
    ativo->addWidget(chkInativos);
    ativo->addStretch();
    auto *options = new QVBoxLayout;
    options->setSpacing(0);
    RadioMaiuscula = caseOption(Panel1, "RadioMaiuscula", QStringLiteral("&Maiúsculas"));
    RadioMinuscula = caseOption(Panel1, "RadioMinuscula", QStringLiteral("Mi&núsculas"));
    RadioIdentico = caseOption(Panel1, "RadioIdentico", QStringLiteral("&Idêntico"));
    // One option must be checked from the start: exclusive radio buttons begin with none chosen,
    // and the user can later only move the choice, not clear it.
    RadioMaiuscula->setChecked(true);
    options->addWidget(RadioMaiuscula);
    options->addWidget(RadioMinuscula);
    options->addWidget(RadioIdentico);
    panel->addWidget(ComboBox1, 0, 0);
    panel->addWidget(ComboBox2, 0, 1);
    panel->addWidget(Word_Search, 1, 0, 1, 2);
    panel->addWidget(pnlAtivo, 2, 0, 1, 2);
    // Row 0, column 2, three rows high: the options stand beside the combo boxes, the text box and
    // the situation boxes. AlignTop keeps them together instead of spreading over that height.
    panel->addLayout(options, 0, 2, 3, 1, Qt::AlignTop);
    panel->setColumnStretch(0, 3);
    panel->setColumnStretch(1, 2);
    main->addWidget(Panel1);

    cxGrid1 = new widgets::DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setDataset(&cdsMain);
    cxGrid1->setSlotVisible(grdAtivo, false);
    // The stretch of 1 gives all spare height to the grid; the panels around it keep their natural
    // height.
    main->addWidget(cxGrid1, 1);

    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->setFrameShape(QFrame::StyledPanel);
    auto *bulk = new QHBoxLayout(pnlMultiplasSelecao);
    bulk->setContentsMargins(2, 2, 2, 2);
    // The numbers choose the icon and must suit the handlers wired later: 0 all ticked, 1 none, 2
    // mixed.
    b_SelecionarTodos = bulkButton(pnlMultiplasSelecao, "b_SelecionarTodos", QStringLiteral("Selecionar Todos"), 0);
    b_DesmarcarTodos = bulkButton(pnlMultiplasSelecao, "b_DesmarcarTodos", QStringLiteral("Desmarcar Todos"), 1);
    b_InverterSelecao = bulkButton(pnlMultiplasSelecao, "b_InverterSelecao", QStringLiteral("Inverter Seleção"), 2);
    bulk->addWidget(b_SelecionarTodos);
    bulk->addWidget(b_DesmarcarTodos);
    bulk->addWidget(b_InverterSelecao);
    bulk->addStretch();
    main->addWidget(pnlMultiplasSelecao);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = menuItem(PopupMenu1, "Pesquisar1", QStringLiteral("&Localizar"), QKeySequence(Qt::Key_F3));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    OK1 = menuItem(PopupMenu1, "OK1", QStringLiteral("OK"), QKeySequence(Qt::Key_Enter));
    Cancela1 = menuItem(PopupMenu1, "Cancela1", QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(Word_Search);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = menuItem(PopupMenu2, "Localizar1", QStringLiteral("Localizar"), QKeySequence(Qt::Key_Enter));

    // Alt and the underlined letter click at once, from whichever control has the focus.
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             B_OK, B_Cancela, B_Localiza, RadioMaiuscula, RadioMinuscula, RadioIdentico})
        forms::bindAccessKey(button);
}

// The lambdas pass the control as the sender argument of its handler, while keyPressEvent passes
// the dialog to some of the same handlers. Handlers shared this way must therefore not assume a
// particular sender type. Run this once, after createControls, as repeated connections would call
// the handlers repeatedly.
void TF_PesquisaGlobal7Report::connectHandlers()
{
    connect(B_OK, &QToolButton::clicked, this, [this] { B_OKClick(B_OK); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { B_CancelaClick(B_Cancela); });
    connect(B_Localiza, &QToolButton::clicked, this, [this] { B_LocalizaClick(B_Localiza); });
    connect(Word_Search, &QLineEdit::textChanged, this, [this] { Word_SearchChange(Word_Search); });
    // Without the filter, Enter in the box would travel up to keyPressEvent and be taken as OK
    // instead of a search.
    Word_Search->installEventFilter(this);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->exec(Word_Search->mapToGlobal(pos)); });
    // clicked, not toggled: the show event sets the boxes without searching.
    connect(chkAtivos, &QCheckBox::clicked, this, [this] { chkAtivosClick(chkAtivos); });
    connect(chkInativos, &QCheckBox::clicked, this, [this] { chkInativosClick(chkInativos); });
    connect(cxGrid1, &widgets::DataGrid::gridDoubleClicked, this, [this] { cxGrid1DBTableView1DblClick(cxGrid1); });
    cxGrid1->setCellPaintHandler([this](widgets::DataGrid::CellPaint &cell) { cxGrid1DBTableView1CustomDrawCell(cell); });
    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { b_SelecionarTodosClick(b_SelecionarTodos); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { b_DesmarcarTodosClick(b_DesmarcarTodos); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { b_InverterSelecaoClick(b_InverterSelecao); });
    connect(Pesquisar1, &QAction::triggered, this, [this] { Pesquisar1Click(Pesquisar1); });
    connect(OK1, &QAction::triggered, this, [this] { OK1Click(OK1); });
    connect(Cancela1, &QAction::triggered, this, [this] { Cancela1Click(Cancela1); });
    connect(Localizar1, &QAction::triggered, this, [this] { Localizar1Click(Localizar1); });
}

// --- Window events ----------------------------------------------------------------

void TF_PesquisaGlobal7Report::done(int r)
{
    // Closing is never refused; without OK the record is reset at once.
    if (r != QDialog::Accepted)
        InicializaParametros();
    // Must come last: it hides the dialog and ends a running exec(), after which the code that
    // opened the dialog resumes. An accepted result leaves the record untouched here.
    QDialog::done(r);
}

void TF_PesquisaGlobal7Report::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event is the window system showing the window again, such as after minimising.
    // FormShow is skipped then, so it runs once per opening by the program.
    if (!event->spontaneous())
        FormShow(this);
}

void TF_PesquisaGlobal7Report::keyPressEvent(QKeyEvent *event)
{
    // The keys the window's menu shows; they reach here when no control used them.
    switch (event->key()) {
    // The handlers get the dialog as sender, and each return keeps the key from QDialog, which
    // would otherwise treat Enter and Escape a second time.
    case Qt::Key_F3: Pesquisar1Click(this); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: OK1Click(this); return;
    case Qt::Key_Escape: Cancela1Click(this); return;
    default: QDialog::keyPressEvent(event);
    }
}

// Reached for right clicks that no child took; Word_Search does not pass its own on, because its
// policy turns them into a signal.
void TF_PesquisaGlobal7Report::contextMenuEvent(QContextMenuEvent *event) { PopupMenu1->exec(event->globalPos()); }

bool TF_PesquisaGlobal7Report::eventFilter(QObject *watched, QEvent *event)
{
    // Both tests are needed: the filter sees all kinds of events, and the cast below is valid for
    // key events alone.
    if (watched == Word_Search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Word_SearchKeyDown(Word_Search, key);
            return true; // one search per Enter, and no OK after it
        }
    }
    // Everything else continues unchanged, so ordinary typing still reaches the box.
    return QDialog::eventFilter(watched, event);
}

} // namespace r11::search

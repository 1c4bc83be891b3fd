/*
 * Builds a modal preview window around a ReportViewer and ties the tool bar, the popup menu and
 * the page box to it. Execute lends the report to the viewer while the dialog runs; each showing
 * clears Executed, and the next focus entry into NumEdit1 makes the viewer generate the pages.
 * NumEdit1 is the hub: its keys scroll and turn pages, leaving it jumps to the typed page, and a
 * zoom choice gives the focus back to it. The viewer reports page and status changes through
 * signals, which refresh the box and the status line.
 */
#include "tcf_preview7.h"

#include "banding/pagedreport.h"
#include "base/formatsettings.h"
#include "formstyle.h"
#include "reportviewer.h"
#include "tnumedit.h"
#include "widgets/guard.h"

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

namespace r11::forms {

namespace {

const QColor navy(0, 0, 128);

// A strip that draws one lowered line along its bottom edge.
class LinedStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The dark line above the light one gives the sunken look. In the 55-pixel tool bar they fall
    // on rows 53 and 54.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, height() - 2, width() - 1, height() - 2);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};

QIcon printerIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::white);
    p.drawRect(7, 2, 10, 8);   // paper going in
    p.setBrush(QColor(150, 150, 150));
    // Drawn over the lower edge of the first sheet, so that the paper seems to enter the body; the
    // sheet drawn next covers the body in turn. The order of the three rectangles matters.
    p.drawRect(2, 9, 20, 9);   // body
    p.setBrush(Qt::white);
    p.drawRect(6, 15, 12, 7);  // paper coming out
    p.drawLine(8, 18, 15, 18);
    return QIcon(pixmap);
}

// Returns the sunken frame and hands its title label back through the reference. The label is
// placed by hand, not by a layout, so whoever changes the panel's width must also resize the label
// to the new width minus 4, as buildToolBar does for Panel3.
QFrame *groupPanel(QWidget *parent, int width, int height, const QString &title, QLabel *&label)
{
    auto *panel = new QFrame(parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFixedSize(width, height);
    label = new QLabel(title, panel);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, navy);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(2, 3, width - 4, 14);
    return panel;
}

// The general number format of the library: no thousands separators, no
// trailing zeros, at most 15 significant digits.
QString generalNumberText(double value)
{
    // QString::number writes a "." whatever the locale, hence the replacement below. A value of 12
    // gives "12" and 12.5 gives "12,5" when the separator is a comma; from 1e15 on the text turns
    // to exponent form.
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
    return text;
}

} // namespace

TCF_Preview7::TCF_Preview7(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Visualização"));
    // These flags replace the dialog's default ones, so that the window has minimise and maximise
    // buttons and can be restored to the normal geometry set below.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    applyFormLook(this);
    setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildToolBar();
    layout->addWidget(ToolBar1);

    ppViewer1 = new ReportViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
    // Stretch 1 gives the viewer the height left by the two fixed strips: in the normal size 658 -
    // 55 - 15 = 588 pixels.
    layout->addWidget(ppViewer1, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    auto *statusLayout = new QHBoxLayout(Panel1);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setFont(formFont(true));
    statusLayout->addWidget(L_Status, 1);
    layout->addWidget(Panel1);

    buildMenu();
    // Connected last: the handlers' sources must exist by now, and filling the zoom list has
    // already changed its current index, which would otherwise run AdrockComboBox1Change during
    // construction.
    connectHandlers();

    // Normal geometry centred on the screen; Execute shows it maximised.
    resize(941, 658);
    if (QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TCF_Preview7::buildToolBar()
{
    // The strip needs the window as its parent from the start, because makeCommandButton ties the
    // access key to button->window(), which would be the strip itself if it had no parent.
    ToolBar1 = new LinedStrip(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(55);
    auto *bar = new QHBoxLayout(ToolBar1);
    // 2 + 50 + 3 = 55: the buttons fill rows 2 to 51, and the bottom margin keeps them clear of
    // the lines the strip paints.
    bar->setContentsMargins(0, 2, 0, 3);
    bar->setSpacing(0);

    B_Sair = makeCommandButton(ToolBar1, QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), 65, 50);
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    // By default a QToolButton with an icon hides its text; this style keeps the caption visible
    // below the icon.
    B_Sair->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    B_Sair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    B_Imprime = makeCommandButton(ToolBar1, QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"), 65, 50);
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    B_Imprime->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    B_Imprime->setIcon(printerIcon());
    ToolButton7 = new QFrame(ToolBar1);
    ToolButton7->setObjectName(QStringLiteral("ToolButton7"));
    ToolButton7->setFrameShape(QFrame::VLine);
    ToolButton7->setFrameShadow(QFrame::Sunken);
    ToolButton7->setFixedSize(8, 50);

    Panel4 = new QWidget(ToolBar1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedSize(543, 50);

    Panel2 = groupPanel(Panel4, 155, 49, QStringLiteral("Paginação"), Label2);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Panel2->move(0, 0);
    // The page box first: it is the first control the Tab key reaches.
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    SpeedButton3 = makeSpeedButton(Panel2, QStringLiteral("Primeira página"), 25, 25);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    SpeedButton4 = makeSpeedButton(Panel2, QStringLiteral("Página anterior"), 25, 25);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    SpeedButton5 = makeSpeedButton(Panel2, QStringLiteral("Próxima página"), 25, 25);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    SpeedButton6 = makeSpeedButton(Panel2, QStringLiteral("Última página"), 25, 25);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    // Places inside the 155-pixel group: the first two buttons cover columns 9 to 58, the box 60
    // to 93 and the last two buttons 95 to 144. A change of one width means moving its neighbours.
    SpeedButton3->move(9, 20);
    SpeedButton4->move(34, 20);
    NumEdit1->setGeometry(60, 20, 34, 24);
    SpeedButton5->move(95, 20);
    SpeedButton6->move(120, 20);

    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->SetAlignment(Qt::AlignHCenter);
    NumEdit1->SetDecimals(0);
    NumEdit1->SetShowSeparator(true);
    QFont pageFont = formFont(true);
    pageFont.setPixelSize(13);
    NumEdit1->setFont(pageFont);
    NumEdit1->SetValue(1);

    Panel3 = groupPanel(Panel4, 138, 49, QStringLiteral("Zoom"), Label3);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Panel3->move(157, 0);
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setEditable(false);
    // AdrockComboBox1Change finds the zoom by comparing these captions, so a changed or added text
    // must be repeated in its table. "Largura da Página" has to stay first, because FormShow
    // selects index 0 and the viewer starts with page width.
    AdrockComboBox1->addItems({QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                               QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                               QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                               QStringLiteral("150%")});
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    // 124 pixels fit the longest caption in the designed font; a wider font
    // widens the list and its group rather than cutting "Largura da Página".
    const int zoomWidth = std::max(124, AdrockComboBox1->sizeHint().width());
    AdrockComboBox1->setGeometry(7, 21, zoomWidth, 22);
    // Seven pixels on either side of the list: 124 + 14 = 138, the width the panel was created
    // with. A list of 150 pixels would give a panel of 164 and a label of 160.
    Panel3->setFixedWidth(zoomWidth + 14);
    Label3->resize(Panel3->width() - 4, Label3->height());
    AdrockComboBox1->setMaxVisibleItems(9);
    // The tool bar's buttons refuse the focus, so within the bar Tab stops at these two controls.
    setTabOrder(NumEdit1, AdrockComboBox1);

    bar->addWidget(B_Sair);
    bar->addWidget(B_Imprime);
    bar->addWidget(ToolButton7);
    bar->addWidget(Panel4);
    bar->addStretch(1);
}

void TCF_Preview7::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Imprime1 = PopupMenu1->addAction(QStringLiteral("Imprime"));
    Imprime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    N1 = PopupMenu1->addSeparator();
    Irparapgina1 = PopupMenu1->addAction(QStringLiteral("Ir para página ..."));
    Irparapgina1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = PopupMenu1->addAction(QStringLiteral("Zoom"));
    Zoom1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    N3 = PopupMenu1->addSeparator();
    Sair1 = PopupMenu1->addAction(QStringLiteral("Sair"));
    // As a shortcut, Escape reaches Sair1 before QDialog's own Escape handling, so it closes
    // through B_Sair like the other ways out.
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    // On the window as well, so that the shortcuts work while it is active.
    addActions({Imprime1, Irparapgina1, Zoom1, Sair1});
}

void TCF_Preview7::connectHandlers()
{
    // Each handler runs at an event boundary: failures go to the general error box.
    auto bind = [this](auto *source, auto signal, void (TCF_Preview7::*handler)(QObject *)) {
        // The lambda takes no parameters, so Qt drops the arguments of signals such as
        // clicked(bool) and currentIndexChanged(int), and handlers of one signature serve them
        // all. The source is passed on as the sender.
        connect(source, signal, this, [this, source, handler] { ui::guarded([&] { (this->*handler)(source); }, this); });
    };
    bind(B_Sair, &QToolButton::clicked, &TCF_Preview7::B_SairClick);
    bind(B_Imprime, &QToolButton::clicked, &TCF_Preview7::B_ImprimeClick);
    bind(SpeedButton3, &QToolButton::clicked, &TCF_Preview7::SpeedButton3Click);
    bind(SpeedButton4, &QToolButton::clicked, &TCF_Preview7::SpeedButton4Click);
    bind(SpeedButton5, &QToolButton::clicked, &TCF_Preview7::SpeedButton5Click);
    bind(SpeedButton6, &QToolButton::clicked, &TCF_Preview7::SpeedButton6Click);
    bind(NumEdit1, &TNumEdit::entered, &TCF_Preview7::NumEdit1Enter);
    bind(NumEdit1, &TNumEdit::exited, &TCF_Preview7::NumEdit1Exit);
    bind(ppViewer1, &ReportViewer::pageChanged, &TCF_Preview7::ppViewer1PageChange);
    bind(ppViewer1, &ReportViewer::statusChanged, &TCF_Preview7::ppViewer1StatusChange);
    bind(AdrockComboBox1, &QComboBox::currentIndexChanged, &TCF_Preview7::AdrockComboBox1Change);
    bind(Imprime1, &QAction::triggered, &TCF_Preview7::Imprime1Click);
    bind(Irparapgina1, &QAction::triggered, &TCF_Preview7::Irparapgina1Click);
    bind(Zoom1, &QAction::triggered, &TCF_Preview7::Zoom1Click);
    bind(Sair1, &QAction::triggered, &TCF_Preview7::Sair1Click);
    // Lets eventFilter see the keys before the box itself handles them.
    NumEdit1->installEventFilter(this);
}

void TCF_Preview7::Execute(banding::PagedReport &report)
{
    // Must precede exec: showing the dialog can put the focus into NumEdit1, whose entry handler
    // generates from the viewer's report.
    ppViewer1->setReport(&report);
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
    // The report belongs to the caller, so the viewer must not keep a pointer to it after the
    // window has closed.
    ppViewer1->setReport(nullptr);
}

bool TCF_Preview7::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NumEdit1 && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // A copy: if the handler changed the key, the box would still receive the original event.
        int key = keyEvent->key();
        ui::guarded([&] { NumEdit1KeyDown(NumEdit1, key, keyEvent->modifiers()); }, this);
        return false; // the box still processes the key
    }
    return QDialog::eventFilter(watched, event);
}

void TCF_Preview7::showEvent(QShowEvent *event)
{
    // Restoring a minimised window sends a spontaneous event. Running FormShow for it would clear
    // Executed and generate the report again at the next entry into the page box.
    if (!event->spontaneous())
        FormShow(this);
    QDialog::showEvent(event);
}

void TCF_Preview7::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->popup(event->globalPos());
    event->accept();
}

void TCF_Preview7::FormShow(QObject *)
{
    Executed = false;
    // Without the blocker a changed index would run AdrockComboBox1Change, which moves the focus
    // to NumEdit1 and can thereby start the generation.
    const QSignalBlocker quiet(AdrockComboBox1);
    AdrockComboBox1->setCurrentIndex(0);
}

// The four page buttons leave NumEdit1 alone; its number follows through ppViewer1PageChange.
// Since they never take the focus, a click does not make the box exit and jump to its typed page
// first.
void TCF_Preview7::SpeedButton3Click(QObject *) { ppViewer1->FirstPage(); }

void TCF_Preview7::SpeedButton4Click(QObject *) { ppViewer1->PriorPage(); }

void TCF_Preview7::SpeedButton5Click(QObject *) { ppViewer1->NextPage(); }

void TCF_Preview7::SpeedButton6Click(QObject *) { ppViewer1->LastPage(); }

void TCF_Preview7::NumEdit1Enter(QObject *)
{
    if (Executed)
        return;
    ppViewer1->PrintToDevices();
    // Set only after PrintToDevices has returned, so that a generation that throws is tried again
    // at the next entry.
    Executed = true;
}

void TCF_Preview7::NumEdit1Exit(QObject *)
{
    // The typed number goes from double to text to int: "12" is read as 12.0, becomes "12" and
    // ends as page 12. An error in the conversion passes to ui::guarded, which surrounds both
    // callers, the exited signal and the key filter.
    ppViewer1->GotoPage(strToInt(generalNumberText(NumEdit1->Value())));
}

void TCF_Preview7::NumEdit1KeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    QScrollBar *vertical = ppViewer1->verticalScrollBar();
    QScrollBar *horizontal = ppViewer1->horizontalScrollBar();
    const int bottom = vertical->maximum(); // the range minus the visible height
    // True when Ctrl is the only one of the four modifiers held and no mouse button is down;
    // Ctrl+Shift+End therefore counts as plain End. The keypad modifier is not in the mask and
    // does not matter.
    const bool ctrl = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            == Qt::ControlModifier
        && QGuiApplication::mouseButtons() == Qt::NoButton;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Jumps to the typed page while the focus stays in the box.
        NumEdit1Exit(sender);
        break;
    case Qt::Key_PageUp:
        if (vertical->value() == 0) {
            ppViewer1->PriorPage();
            // Going back continues at the foot of the previous page. The maximum is read again
            // because the new page may have another scroll range than the one held in bottom.
            vertical->setValue(vertical->maximum());
        } else {
            vertical->setValue(vertical->value() - 10 * vertical->singleStep());
        }
        break;
    case Qt::Key_PageDown:
        // Turns the page only from the very bottom. With a maximum of 500, a position of 350 and a
        // step of 20, the first press asks for 550 and setValue stops at 500; the second shows the
        // next page from its top. A page that fits the window has maximum 0, so the first press
        // already turns it.
        if (vertical->value() == bottom) {
            ppViewer1->NextPage();
            vertical->setValue(0);
        } else {
            vertical->setValue(vertical->value() + 10 * vertical->singleStep());
        }
        break;
    case Qt::Key_End:
        if (ctrl)
            ppViewer1->LastPage();
        else
            vertical->setValue(bottom);
        break;
    case Qt::Key_Home:
        if (ctrl)
            ppViewer1->FirstPage();
        else
            vertical->setValue(0);
        break;
    case Qt::Key_Left:
        // setValue keeps the position within the bar's range, so the arrow keys need no end
        // checks, and they do not turn pages.
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
        break;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - vertical->singleStep());
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
        break;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + vertical->singleStep());
        break;
    default:
        break;
    }
}

// Overwrites whatever was typed. As the box then holds the current page, leaving it untouched asks
// for the page already shown.
void TCF_Preview7::ppViewer1PageChange(QObject *) { NumEdit1->SetValue(ppViewer1->AbsolutePageNo()); }

void TCF_Preview7::ppViewer1StatusChange(QObject *) { L_Status->setText(ppViewer1->Status()); }

void TCF_Preview7::AdrockComboBox1Change(QObject *)
{
    const QString text = AdrockComboBox1->currentText();
    const struct {
        const char16_t *caption;
        int percent; // 0: page width, -1: whole page
    } zooms[] = {{u"Largura da Página", 0}, {u"Página Inteira", -1}, {u"Tamanho Normal", 100}, {u"10%", 10},
                 {u"25%", 25}, {u"50%", 50}, {u"75%", 75}, {u"100%", 100}, {u"150%", 150}};
    for (const auto &zoom : zooms) {
        // Matches the whole caption: "75%" leads to setZoomPercentage(75), while "Tamanho Normal"
        // and "100%" both give 100. A text not in the table leaves the zoom as it is.
        if (text != QStringView(zoom.caption))
            continue;
        if (zoom.percent == 0)
            ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
        else if (zoom.percent < 0)
            ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::WholePage);
        else
            ppViewer1->setZoomPercentage(zoom.percent);
        break;
    }
    // Back to the page box, so that the scrolling keys work again right after a zoom choice. If
    // the report has not been generated in this showing, this entry does it.
    NumEdit1->setFocus();
}

void TCF_Preview7::B_ImprimeClick(QObject *) { ppViewer1->Print(); }

// Closing ends exec(), after which Execute takes the report away from the viewer.
void TCF_Preview7::B_SairClick(QObject *) { close(); }

void TCF_Preview7::Imprime1Click(QObject *) { B_Imprime->click(); }

// Entering the box is enough: the user types the number, and Enter or leaving the box performs the
// jump.
void TCF_Preview7::Irparapgina1Click(QObject *) { NumEdit1->setFocus(); }

void TCF_Preview7::Zoom1Click(QObject *) { AdrockComboBox1->setFocus(); }

void TCF_Preview7::Sair1Click(QObject *) { B_Sair->click(); }

} // namespace r11::forms

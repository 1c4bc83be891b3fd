#include "reportformbase.h"

#include "base/errors.h"
#include "formstyle.h"
#include "widgets/guard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QMenu>
#include <QToolButton>

namespace r11::forms {

TCF_Print_Form7::TCF_Print_Form7(QWidget *parent)
    : TCF_Global_Form7(parent)
{
    setWindowTitle(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setClientSize(481, 199);

    B_Visualiza = makeCommandButton(ToolBar1, QStringLiteral("&Visualiza"),
                                    QStringLiteral("Exibir o relatório em vídeo"), 65, 26);
    B_Visualiza->setObjectName(QStringLiteral("B_Visualiza"));
    B_Imprime = makeCommandButton(ToolBar1, QStringLiteral("&Imprime"),
                                  QStringLiteral("Imprimir o relatório"), 65, 26);
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    Template_Separator2 = new QFrame(ToolBar1);
    Template_Separator2->setObjectName(QStringLiteral("Template_Separator2"));
    Template_Separator2->setFrameShape(QFrame::VLine);
    Template_Separator2->setFrameShadow(QFrame::Sunken);
    Template_Separator2->setFixedSize(8, 26);
    B_Sair = makeCommandButton(ToolBar1, QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), 65, 26);
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    addToToolBar(B_Visualiza);
    addToToolBar(B_Imprime);
    addToToolBar(Template_Separator2);
    addToToolBar(B_Sair);

    Print_PopupMenu = new QMenu(this);
    Print_PopupMenu->setObjectName(QStringLiteral("Print_PopupMenu"));
    Visualiza1 = Print_PopupMenu->addAction(QStringLiteral("&Visualiza"));
    Visualiza1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    Imprime1 = Print_PopupMenu->addAction(QStringLiteral("&Imprime"));
    Imprime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    N2 = Print_PopupMenu->addSeparator();
    Sair1 = Print_PopupMenu->addAction(QStringLiteral("&Sair"));
    Sair1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    // The items also live on the window so that their shortcuts work while it is active.
    addActions({Visualiza1, Imprime1, Sair1});
    connect(Visualiza1, &QAction::triggered, this, [this] { Visualiza1Click(Visualiza1); });
    connect(Imprime1, &QAction::triggered, this, [this] { Imprime1Click(Imprime1); });
    connect(Sair1, &QAction::triggered, this, [this] { Sair1Click(Sair1); });

    // What the form resource binds; FormCreate wraps the first two.
    visualizaOnClick_ = [this](QObject *sender) { B_VisualizaClick(sender); };
    imprimeOnClick_ = [this](QObject *sender) { B_ImprimeClick(sender); };
    connect(B_Visualiza, &QToolButton::clicked, this, [this] { dispatchClick(B_Visualiza, visualizaOnClick_); });
    connect(B_Imprime, &QToolButton::clicked, this, [this] { dispatchClick(B_Imprime, imprimeOnClick_); });
    connect(B_Sair, &QToolButton::clicked, this, [this] { dispatchClick(B_Sair, [this](QObject *s) { B_SairClick(s); }); });
}

void TCF_Print_Form7::bindVisualiza(NotifyEvent handler)
{
    (created_ ? EventoVisualizaFilho : visualizaOnClick_) = std::move(handler);
}

void TCF_Print_Form7::bindImprime(NotifyEvent handler)
{
    (created_ ? EventoImprimeFilho : imprimeOnClick_) = std::move(handler);
}

void TCF_Print_Form7::FormCreate(QObject *sender)
{
    Q_UNUSED(sender);
    if (created_)
        return;
    created_ = true;
    QCoreApplication::processEvents();
    EventoVisualizaFilho = visualizaOnClick_;
    EventoImprimeFilho = imprimeOnClick_;
    visualizaOnClick_ = [this](QObject *s) { B_VisualizaClickPai(s); };
    imprimeOnClick_ = [this](QObject *s) { B_ImprimeClickPai(s); };
    BotaoClicado = false;
}

void TCF_Print_Form7::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormCreate(this);
    TCF_Global_Form7::showEvent(event);
}

void TCF_Print_Form7::contextMenuEvent(QContextMenuEvent *event)
{
    Print_PopupMenu->popup(event->globalPos());
    event->accept();
}

void TCF_Print_Form7::B_VisualizaClick(QObject *sender) { Q_UNUSED(sender); }

void TCF_Print_Form7::B_ImprimeClick(QObject *sender) { Q_UNUSED(sender); }

void TCF_Print_Form7::B_VisualizaClickPai(QObject *sender) { runWrapped(sender, EventoVisualizaFilho); }

void TCF_Print_Form7::B_ImprimeClickPai(QObject *sender) { runWrapped(sender, EventoImprimeFilho); }

void TCF_Print_Form7::runWrapped(QObject *sender, const NotifyEvent &saved)
{
    clearActiveControl();
    if (BotaoClicado)
        throw SilentAbort();
    BotaoClicado = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{BotaoClicado};
    const NotifyEvent handler = saved; // the handler may rebind while it runs
    if (handler)
        handler(sender);
}

void TCF_Print_Form7::clearActiveControl()
{
    QWidget *control = focusWidget();
    if (!control)
        return;
    // With the window inactive the control holds no real focus, so clearFocus
    // would send no focus-out; its exit must still run now.
    if (!control->hasFocus()) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(control, &out);
    }
    control->clearFocus();
}

void TCF_Print_Form7::dispatchClick(QToolButton *button, const NotifyEvent &handler)
{
    const NotifyEvent run = handler;
    if (run)
        ui::guarded([&] { run(button); }, this);
}

void TCF_Print_Form7::B_SairClick(QObject *sender)
{
    Q_UNUSED(sender);
    close();
}

void TCF_Print_Form7::Visualiza1Click(QObject *sender)
{
    Q_UNUSED(sender);
    B_Visualiza->click();
}

void TCF_Print_Form7::Imprime1Click(QObject *sender)
{
    Q_UNUSED(sender);
    B_Imprime->click();
}

void TCF_Print_Form7::Sair1Click(QObject *sender)
{
    Q_UNUSED(sender);
    B_Sair->click();
}

} // namespace r11::forms

/*
 * Builds the command row and context menu of a report form and routes both through one path. A
 * menu item clicks its button, dispatchClick runs the handler bound at that moment inside
 * widgets::guarded, and after the first showing that handler is a wrapper ending in runWrapped,
 * which calls the derived form's handler. handlerRunning is shared by preview and print, so one
 * blocks the other; closing goes past this check.
 */
#include "reportformbase.h"

#include "base/errors.h"
#include "widgets/formstyle.h"
#include "widgets/guard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>

namespace r11::forms {

ReportFormBase::ReportFormBase(QWidget *parent) : BaseForm(parent)
{
    setWindowTitle(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setClientSize(481, 199);

    previewButton = widgets::makeCommandButton(
        toolBar, QStringLiteral("&Visualiza"), QStringLiteral("Exibir o relatório em vídeo"), QSize(65, 26));
    previewButton->setObjectName(QStringLiteral("previewButton"));
    printButton = widgets::makeCommandButton(
        toolBar, QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"), QSize(65, 26));
    printButton->setObjectName(QStringLiteral("printButton"));
    commandSeparator = new QFrame(toolBar);
    commandSeparator->setObjectName(QStringLiteral("commandSeparator"));
    commandSeparator->setFrameShape(QFrame::VLine);
    commandSeparator->setFrameShadow(QFrame::Sunken);
    commandSeparator->setFixedSize(8, 26);
    closeButton = widgets::makeCommandButton(
        toolBar, QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), QSize(65, 26));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    addToToolBar(previewButton);
    addToToolBar(printButton);
    addToToolBar(commandSeparator);
    addToToolBar(closeButton);

    commandMenu = new QMenu(this);
    commandMenu->setObjectName(QStringLiteral("commandMenu"));
    previewAction = commandMenu->addAction(QStringLiteral("&Visualiza"));
    previewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    printAction = commandMenu->addAction(QStringLiteral("&Imprime"));
    printAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    menuSeparator = commandMenu->addSeparator();
    closeAction = commandMenu->addAction(QStringLiteral("&Sair"));
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    // The items also live on the window so that their shortcuts work while it is active.
    addActions({previewAction, printAction, closeAction});
    // The menu items click the buttons, so that they pass the same guard.
    connect(previewAction, &QAction::triggered, previewButton, &QToolButton::click);
    // click() does nothing on a disabled button, so disabling a button also disarms its menu item
    // and shortcut.
    connect(printAction, &QAction::triggered, printButton, &QToolButton::click);
    connect(closeAction, &QAction::triggered, closeButton, &QToolButton::click);

    // What the form resource binds; installGuards wraps the first two.
    previewOnClick_ = [this](QObject *sender) { previewClicked(sender); };
    printOnClick_ = [this](QObject *sender) { printClicked(sender); };
    // The member is looked up at each click, so a later change of previewOnClick_ takes effect
    // without reconnecting.
    connect(previewButton, &QToolButton::clicked, this, [this] { dispatchClick(previewButton, previewOnClick_); });
    connect(printButton, &QToolButton::clicked, this, [this] { dispatchClick(printButton, printOnClick_); });
    connect(closeButton, &QToolButton::clicked, this,
        [this] { dispatchClick(closeButton, [this](QObject *) { close(); }); });
}

// Picks the slot by created_: before the first showing the button's own handler, afterwards the
// saved one behind the wrapper. Writing to previewOnClick_ at that later time would take the
// wrapper off the button.
void ReportFormBase::bindPreview(ClickHandler handler)
{
    (created_ ? derivedPreviewHandler : previewOnClick_) = std::move(handler);
}

void ReportFormBase::bindPrint(ClickHandler handler)
{
    (created_ ? derivedPrintHandler : printOnClick_) = std::move(handler);
}

void ReportFormBase::installGuards()
{
    if (created_)
        return;
    // Set before processEvents, so that a nested call from the event loop returns at once. A
    // second pass would save the wrappers as the derived handlers, and a click would then re-enter
    // runWrapped and end in SilentAbort.
    created_ = true;
    QCoreApplication::processEvents();
    derivedPreviewHandler = previewOnClick_;
    derivedPrintHandler = printOnClick_;
    previewOnClick_ = [this](QObject *s) { guardedPreviewClicked(s); };
    printOnClick_ = [this](QObject *s) { guardedPrintClicked(s); };
    handlerRunning = false;
}

void ReportFormBase::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and need no setup.
    if (!event->spontaneous())
        installGuards();
    BaseForm::showEvent(event);
}

void ReportFormBase::contextMenuEvent(QContextMenuEvent *event)
{
    commandMenu->popup(event->globalPos());
    event->accept();
}

// Not virtual: a derived method of the same name is reached from the button only when it is bound
// through bindPreview.
void ReportFormBase::previewClicked(QObject *sender)
{
    Q_UNUSED(sender);
}

void ReportFormBase::printClicked(QObject *sender)
{
    Q_UNUSED(sender);
}

void ReportFormBase::guardedPreviewClicked(QObject *sender)
{
    runWrapped(sender, derivedPreviewHandler);
}

void ReportFormBase::guardedPrintClicked(QObject *sender)
{
    runWrapped(sender, derivedPrintHandler);
}

void ReportFormBase::runWrapped(QObject *sender, const ClickHandler &saved)
{
    // Runs before the check, so even a click that is then dropped ends the edit in progress.
    clearActiveControl();
    if (handlerRunning)
        throw SilentAbort();
    handlerRunning = true;
    // Stands after the check, because a rejected second entry must not reset the flag that the
    // first one still holds.
    const auto reset = qScopeGuard([this] { handlerRunning = false; });
    const ClickHandler handler = saved; // the handler may rebind while it runs
    if (handler)
        handler(sender);
}

void ReportFormBase::clearActiveControl()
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

void ReportFormBase::dispatchClick(QToolButton *button, const ClickHandler &handler)
{
    // The copy keeps the callable alive if the handler replaces the member it was started from.
    const ClickHandler run = handler;
    if (run)
        widgets::guarded([&] { run(button); }, this);
}

} // namespace r11::forms

#pragma once
// The base of the report parameter forms: Visualiza, Imprime and Sair on the
// tool bar, the same three commands in a context menu, and a guard around the
// derived form's Visualiza and Imprime handlers. Before the handler runs the
// focus leaves the control being edited (its exit handling runs first) and a
// click that arrives while a handler is still running is dropped.
//
// How a derived form binds its handlers: in its constructor it calls
// bindPreview / bindPrint with its own previewClicked (both may go to
// the same handler, which tells the commands apart by the sender). installGuards
// runs when the window is shown for the first time; it saves the bound
// handlers into derivedPreviewHandler / derivedPrintHandler and puts the guarded
// wrappers guardedPreviewClicked / guardedPrintClicked on the buttons. A binding
// made after installGuards replaces the saved handler, so it stays guarded.
#include "baseform.h"

#include <functional>

class QAction;
class QFrame;
class QMenu;
class QToolButton;

namespace r11::forms {

class ReportFormBase : public BaseForm {
    Q_OBJECT
public:
    // A click handler: a callable bound to an object, taking the sender.
    using ClickHandler = std::function<void(QObject *sender)>;

    explicit ReportFormBase(QWidget *parent = nullptr);

    // Creation: saves the bound handlers and installs the wrappers. Runs once,
    // at the first showing; later calls do nothing.
    void installGuards();

    // The base's own handlers, bound until a derived form binds its own. They
    // do nothing; a derived handler may call them first.
    void previewClicked(QObject *sender);
    void printClicked(QObject *sender);

    // The guarded wrappers. A second entry while one runs ends in a silent
    // abort; an error of the handler passes on after the guard is reset.
    void guardedPreviewClicked(QObject *sender);
    void guardedPrintClicked(QObject *sender);

    QToolButton *previewButton = nullptr;
    QToolButton *printButton = nullptr;
    QFrame *commandSeparator = nullptr;
    QToolButton *closeButton = nullptr;

    QMenu *commandMenu = nullptr;
    QAction *previewAction = nullptr;
    QAction *printAction = nullptr;
    QAction *menuSeparator = nullptr;
    QAction *closeAction = nullptr;

protected:
    // What the form resource does: bind the buttons' click handlers.
    void bindPreview(ClickHandler handler);
    void bindPrint(ClickHandler handler);

    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    bool handlerRunning = false;
    ClickHandler derivedPreviewHandler;
    ClickHandler derivedPrintHandler;

private:
    void runWrapped(QObject *sender, const ClickHandler &saved);
    void clearActiveControl();
    void dispatchClick(QToolButton *button, const ClickHandler &handler);

    // The buttons' current click handlers.
    ClickHandler previewOnClick_;
    ClickHandler printOnClick_;
    bool created_ = false;
};

} // namespace r11::forms

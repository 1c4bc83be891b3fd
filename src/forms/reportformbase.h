#pragma once
// The base of the report parameter forms: Visualiza, Imprime and Sair on the
// tool bar, the same three commands in a context menu, and a guard around the
// derived form's Visualiza and Imprime handlers. Before the handler runs the
// focus leaves the control being edited (its exit handling runs first) and a
// click that arrives while a handler is still running is dropped.
//
// How a derived form binds its handlers: in its constructor it calls
// bindVisualiza / bindImprime with its own B_VisualizaClick (both may go to
// the same handler, which tells the commands apart by the sender). FormCreate
// runs when the window is shown for the first time; it saves the bound
// handlers into EventoVisualizaFilho / EventoImprimeFilho and puts the guarded
// wrappers B_VisualizaClickPai / B_ImprimeClickPai on the buttons. A binding
// made after FormCreate replaces the saved handler, so it stays guarded.
#include "baseform.h"

#include <functional>

class QAction;
class QFrame;
class QMenu;
class QToolButton;

namespace r11::forms {

class TCF_Print_Form7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    // A click handler: a callable bound to an object, taking the sender.
    using NotifyEvent = std::function<void(QObject *sender)>;

    explicit TCF_Print_Form7(QWidget *parent = nullptr);

    // Creation: saves the bound handlers and installs the wrappers. Runs once,
    // at the first showing; later calls do nothing.
    void FormCreate(QObject *sender);

    // The base's own handlers, bound until a derived form binds its own. They
    // do nothing; a derived handler may call them first.
    void B_VisualizaClick(QObject *sender);
    void B_ImprimeClick(QObject *sender);

    // The guarded wrappers. A second entry while one runs ends in a silent
    // abort; an error of the handler passes on after the guard is reset.
    void B_VisualizaClickPai(QObject *sender);
    void B_ImprimeClickPai(QObject *sender);

    void B_SairClick(QObject *sender);
    void Visualiza1Click(QObject *sender);
    void Imprime1Click(QObject *sender);
    void Sair1Click(QObject *sender);

    QToolButton *B_Visualiza = nullptr;
    QToolButton *B_Imprime = nullptr;
    QFrame *Template_Separator2 = nullptr;
    QToolButton *B_Sair = nullptr;

    QMenu *Print_PopupMenu = nullptr;
    QAction *Visualiza1 = nullptr;
    QAction *Imprime1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Sair1 = nullptr;

protected:
    // What the form resource does: bind the buttons' click handlers.
    void bindVisualiza(NotifyEvent handler);
    void bindImprime(NotifyEvent handler);

    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    bool BotaoClicado = false;
    NotifyEvent EventoVisualizaFilho;
    NotifyEvent EventoImprimeFilho;

private:
    void runWrapped(QObject *sender, const NotifyEvent &saved);
    void clearActiveControl();
    void dispatchClick(QToolButton *button, const NotifyEvent &handler);

    // The buttons' current click handlers.
    NotifyEvent visualizaOnClick_;
    NotifyEvent imprimeOnClick_;
    bool created_ = false;
};

} // namespace r11::forms

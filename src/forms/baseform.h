#pragma once
// The base window of the report forms: a fixed frame centred on the screen, a
// white tool-bar strip across the top into which derived forms put their
// command buttons, and the Enter key moving the focus on like Tab.
#include <QDialog>

class QHBoxLayout;

namespace r11::forms {

class BaseForm : public QDialog {
    Q_OBJECT
public:
    explicit BaseForm(QWidget *parent = nullptr);

    // The window's character-typed event. With keyboard preview it sees every
    // character typed in any control of the window before that control does;
    // a key set to 0 never reaches the control.
    void keyTyped(QChar &key);

    // Client size of the window, which stays fixed.
    void setClientSize(int width, int height);

    // Puts a widget at the right end of toolBar. Widgets that do not fix
    // their own size get the tool bar's 70 x 26.
    void addToToolBar(QWidget *widget);

    QWidget *toolBarStrip = nullptr;
    QWidget *toolBarTopMargin = nullptr;
    QWidget *toolBar = nullptr;
    QWidget *toolBarIndent = nullptr;
    QWidget *toolBarDivider = nullptr;
    QWidget *toolBarBottomLine = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutToolBarStrip();
    void watchKeys(QObject *object);

    QHBoxLayout *toolBarLayout_ = nullptr;
    bool placed_ = false;
};

} // namespace r11::forms

#pragma once
// The one look of the library's windows (forms, the search dialog, the
// report window, the preview): the form font, the button-face background,
// the command buttons with bold navy captions whose "&" letter is an access
// key, the picture buttons, and the white tool-bar strip with its bottom line.
#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QToolButton;

namespace r11::widgets {

// "MS Sans Serif", 11 pixels high (fontconfig substitutes what it has).
QFont formFont(bool bold = false);

// Window settings common to the framework's windows: font, black text and the
// button-face colour as background.
void applyFormLook(QWidget *window);

// Navy for the given colour role while the widget is enabled (a disabled
// widget keeps its grey): command captions, group titles, filter notes.
void setNavyText(QWidget *widget, QPalette::ColorRole role = QPalette::WindowText);

// A flat command button that never takes the focus: bold navy caption, the hint
// as tool tip, a fixed size when one is given. Its access key (Alt and the
// letter after "&") clicks it synchronously while its window is active.
QToolButton *makeCommandButton(QWidget *parent, const QString &caption, const QString &hint = {}, QSize size = {});

// A flat picture button without caption that never takes the focus.
QToolButton *makeSpeedButton(QWidget *parent, const QString &hint, int width, int height);

// Alt+letter of the caption clicks the button (a plain click, so the button is
// the sender). Qt's own mnemonic would click it only after a 100 ms animation.
void bindAccessKey(QAbstractButton *button);

// A white strip, optionally with one lowered line along its bottom edge: the
// tool bar across the top of a window, and the pieces it is made of.
class ToolBarStrip : public QWidget {
public:
    explicit ToolBarStrip(QWidget *parent = nullptr, bool bottomLine = true);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool bottomLine_;
};

} // namespace r11::widgets

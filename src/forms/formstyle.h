#pragma once
// The look shared by the framework's windows: the form font, the button-face
// background and the flat command buttons with bold navy captions whose
// "&" letter is an access key.
#include <QFont>
#include <QString>

class QAbstractButton;
class QToolButton;
class QWidget;

namespace r11::forms {

// "MS Sans Serif", 11 pixels high (fontconfig substitutes what it has).
QFont formFont(bool bold = false);

// Window settings common to the framework's windows: font, black text and the
// button-face colour as background.
void applyFormLook(QWidget *window);

// A flat command button that never takes the focus: bold navy caption, the hint
// as tool tip, fixed size. Its access key (Alt and the letter after "&") clicks
// it synchronously while its window is active.
QToolButton *makeCommandButton(QWidget *parent, const QString &caption, const QString &hint,
                               int width, int height);

// A flat picture button without caption that never takes the focus.
QToolButton *makeSpeedButton(QWidget *parent, const QString &hint, int width, int height);

// Alt+letter of the caption clicks the button (a plain click, so the button is
// the sender). Qt's own mnemonic would click it only after a 100 ms animation.
void bindAccessKey(QAbstractButton *button);

} // namespace r11::forms

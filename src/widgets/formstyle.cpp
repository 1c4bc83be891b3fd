/*
 * Gives windows, buttons and tool-bar strips a common look by setting fonts and palettes on the
 * widgets passed in. The button makers return flat buttons owned by the given parent. Command
 * buttons also pass through setNavyText and bindAccessKey, which records its work in a property on
 * the button, so repeated calls add no second shortcut.
 */
#include "formstyle.h"

#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>

namespace r11::widgets {

QFont formFont(bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

void applyFormLook(QWidget *window)
{
    window->setFont(formFont());
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, Qt::black);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
}

void setNavyText(QWidget *widget, QPalette::ColorRole role)
{
    const QColor navy(0, 0, 128);
    QPalette pal = widget->palette();
    // Setting the two enabled groups one by one leaves the Disabled group alone; setColor without
    // a group would recolour all three.
    pal.setColor(QPalette::Active, role, navy);
    pal.setColor(QPalette::Inactive, role, navy);
    widget->setPalette(pal);
}

QToolButton *makeCommandButton(QWidget *parent, const QString &caption, const QString &hint, QSize size)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A default QSize is -1 by -1 and so not valid, which leaves the button its natural size.
    if (size.isValid())
        button->setFixedSize(size);
    button->setFont(formFont(true));
    setNavyText(button, QPalette::ButtonText);
    // Must follow setText, because the key is read from the caption.
    bindAccessKey(button);
    return button;
}

QToolButton *makeSpeedButton(QWidget *parent, const QString &hint, int width, int height)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(width, height);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

void bindAccessKey(QAbstractButton *button)
{
    // A second shortcut of the same key would make both ambiguous, and neither would click.
    if (button->property("r11AccessKeyBound").toBool())
        return;
    button->setProperty("r11AccessKeyBound", true);
    const QKeySequence key = QKeySequence::mnemonic(button->text());
    button->setShortcut(QKeySequence()); // drop the animated mnemonic setText registered
    if (key.isEmpty())
        return;
    // The shortcut belongs to the window that holds the button at this moment, so the parent must
    // already be in its final window. With the button as the connection's context, deleting the
    // button also ends the connection.
    auto *shortcut = new QShortcut(key, button->window());
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isVisible())
            button->click();
    });
}

ToolBarStrip::ToolBarStrip(QWidget *parent, bool bottomLine) : QWidget(parent), bottomLine_(bottomLine)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
}

void ToolBarStrip::paintEvent(QPaintEvent *)
{
    if (!bottomLine_)
        return;
    QPainter p(this);
    // At height 30 the dark line lies on row 28 and the light one on row 29, the last.
    const int y = height() - 1;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, y - 1, width() - 1, y - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, y, width() - 1, y);
}

} // namespace r11::widgets

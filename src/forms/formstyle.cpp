/*
 * Gives plain Qt widgets a common font and palette and creates flat tool buttons of fixed size.
 * makeCommandButton hands its button to bindAccessKey, which moves the caption's "&" letter from
 * Qt's own mnemonic to a shortcut on the window. The caption and the parent must therefore be set
 * before that call.
 */
#include "formstyle.h"

#include <QKeySequence>
#include <QPalette>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

namespace r11::forms {

namespace {
const QColor navy(0, 0, 128);
} // namespace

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

QToolButton *makeCommandButton(QWidget *parent, const QString &caption, const QString &hint,
                               int width, int height)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(width, height);
    button->setFont(formFont(true));
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, navy);
    button->setPalette(pal);
    // Comes after setText, since the access key is read from the caption: "&Sair" yields Alt+S.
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
    const QKeySequence key = QKeySequence::mnemonic(button->text());
    button->setShortcut(QKeySequence()); // drop the animated mnemonic setText registered
    if (key.isEmpty())
        return;
    // The shortcut belongs to the window the button sits in at this moment, so the parent chain
    // must already reach the real window. With the button as connection context, a destroyed
    // button is no longer called.
    auto *shortcut = new QShortcut(key, button->window());
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isVisible())
            button->click();
    });
}

} // namespace r11::forms

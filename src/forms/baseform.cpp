#include "baseform.h"

#include "widgets/formstyle.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>

namespace r11::forms {

namespace {

// The character a key press types, as far as the Enter rule cares: carriage
// return for Return and keypad Enter (Ctrl or Alt with them type no carriage
// return), otherwise the event's first character.
QChar typedCharacter(const QKeyEvent *event)
{
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return mods == Qt::NoModifier ? QChar(u'\r') : QChar();
    return event->text().isEmpty() ? QChar() : event->text().at(0);
}

} // namespace

BaseForm::BaseForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    widgets::applyFormLook(this);
    setClientSize(615, 335);

    toolBarStrip = new widgets::ToolBarStrip(this, false);
    toolBarStrip->setObjectName(QStringLiteral("toolBarStrip"));
    toolBarTopMargin = new widgets::ToolBarStrip(toolBarStrip, false);
    toolBarTopMargin->setObjectName(QStringLiteral("toolBarTopMargin"));
    toolBar = new widgets::ToolBarStrip(toolBarStrip, false);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBarBottomLine = new widgets::ToolBarStrip(toolBarStrip); // the line that closes the strip
    toolBarBottomLine->setObjectName(QStringLiteral("toolBarBottomLine"));

    toolBarLayout_ = new QHBoxLayout(toolBar);
    toolBarLayout_->setContentsMargins(0, 0, 0, 0);
    toolBarLayout_->setSpacing(0);
    toolBarIndent = new QWidget(toolBar);
    toolBarIndent->setObjectName(QStringLiteral("toolBarIndent"));
    toolBarIndent->setFixedSize(4, 26);
    toolBarDivider = new widgets::ToolBarStrip(toolBar, false);
    toolBarDivider->setObjectName(QStringLiteral("toolBarDivider"));
    toolBarDivider->setFixedSize(1, 26);
    toolBarLayout_->addWidget(toolBarIndent, 0, Qt::AlignTop);
    toolBarLayout_->addWidget(toolBarDivider, 0, Qt::AlignTop);
    toolBarLayout_->addStretch(1);
    layoutToolBarStrip();

    // Keyboard preview: every key typed in a control of this window passes
    // through eventFilter first. The filter sits on the window's own objects,
    // and follows the controls that derived forms add later.
    watchKeys(this);
}

void BaseForm::watchKeys(QObject *object)
{
    object->installEventFilter(this); // installing twice keeps one entry
    for (QObject *child : object->children())
        watchKeys(child);
}

void BaseForm::setClientSize(int width, int height)
{
    setFixedSize(width, height);
}

void BaseForm::addToToolBar(QWidget *widget)
{
    widget->setParent(toolBar);
    if (widget->minimumSize() != widget->maximumSize())
        widget->setFixedSize(70, 26);
    toolBarLayout_->insertWidget(toolBarLayout_->count() - 1, widget, 0, Qt::AlignTop);
    widget->show();
}

void BaseForm::keyTyped(QChar &key)
{
    if (key != QChar(u'\r'))
        return;
    key = QChar();
    focusNextChild(); // the Tab key's own move: tab-order controls only, wrapping
}

bool BaseForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        watchKeys(static_cast<QChildEvent *>(event)->child());
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != this)
        return false;
    QChar key = typedCharacter(static_cast<QKeyEvent *>(event));
    if (key.isNull())
        return false;
    keyTyped(key);
    return key.isNull();
}

void BaseForm::showEvent(QShowEvent *event)
{
    // The control that has the focus shows it from the start: these forms are
    // worked from the keyboard, and Qt's styles draw the focus frame only after
    // a first Tab unless told that the keyboard is in use.
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

void BaseForm::keyPressEvent(QKeyEvent *event)
{
    // A form closes by its own commands; Escape is no cancel here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BaseForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutToolBarStrip();
}

void BaseForm::layoutToolBarStrip()
{
    const int w = width();
    toolBarStrip->setGeometry(0, 0, w, 37);
    toolBarTopMargin->setGeometry(0, 0, w, 5);
    toolBar->setGeometry(0, 5, w, 30);
    toolBarBottomLine->setGeometry(0, 34, w, 3);
}

} // namespace r11::forms

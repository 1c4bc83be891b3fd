/*
 * Sends each message or beep to the installed handler, or to a real box or the system beep when
 * there is none. The handlers are program-wide statics, empty at first and looked up on every
 * call, so a replacement counts from the next one.
 */
#include "messages.h"

#include <QApplication>
#include <QMessageBox>

namespace r11::widgets {

namespace {
MessageHandler &handler()
{
    static MessageHandler h;
    return h;
}
std::function<void()> &beepHandler()
{
    static std::function<void()> h;
    return h;
}
} // namespace

void showMessage(MessageKind kind, const QString &text, QWidget *parent)
{
    if (handler()) {
        handler()(kind, text);
        return;
    }
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    switch (kind) {
    case MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    }
    // Blocks until the user closes the box, so callers continue only after the answer.
    box.exec();
}

void setMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

void beep()
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

void setBeepHandler(std::function<void()> h)
{
    beepHandler() = std::move(h);
}

} // namespace r11::widgets

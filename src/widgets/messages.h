#pragma once
// The one seam through which the library talks to the user in message boxes.
// Production shows real QMessageBox windows; tests install a handler that
// records the box and answers it, so no test ever blocks on a modal window.
#include <QString>
#include <functional>

class QWidget;

namespace r11::widgets {

enum class MessageKind { Information, Warning, Error };

// Shows a box with one OK button and the text as given.
void showMessage(MessageKind kind, const QString &text, QWidget *parent = nullptr);
inline void showInformation(const QString &text, QWidget *parent = nullptr)
{
    showMessage(MessageKind::Information, text, parent);
}
inline void showWarning(const QString &text, QWidget *parent = nullptr)
{
    showMessage(MessageKind::Warning, text, parent);
}
// The general error box: what every event-handler boundary shows for a failure.
inline void showError(const QString &text, QWidget *parent = nullptr)
{
    showMessage(MessageKind::Error, text, parent);
}

// Replaces the real boxes (tests). An empty function restores them.
using MessageHandler = std::function<void(MessageKind, const QString &)>;
void setMessageHandler(MessageHandler handler);

// The system beep (refused keys, out-of-range values). Tests may count beeps.
void beep();
void setBeepHandler(std::function<void()> handler);

} // namespace r11::widgets

#pragma once
// The boundary of every event handler that can fail. Qt's event loop does not
// carry exceptions, so a handler runs its work through guarded(): a library
// failure shows its message in the general error box, a silent abort ends the
// action quietly, and the window stays usable either way.
#include <QString>
#include <functional>

class QWidget;

namespace r11::widgets {

// Runs work; returns true when it finished normally.
bool guarded(const std::function<void()> &work, QWidget *parent = nullptr);

// A slot that runs receiver's method through guarded(), so that a command can
// be connected straight to the object that does the work.
template <typename Receiver> auto guardedSlot(Receiver *receiver, void (Receiver::*method)(), QWidget *parent)
{
    return [receiver, method, parent] { guarded([receiver, method] { (receiver->*method)(); }, parent); };
}

} // namespace r11::widgets

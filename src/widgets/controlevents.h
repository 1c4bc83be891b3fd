#pragma once
// Enter and exit of a control as the forms mean them: the focus moving from one
// control of a window to another. Qt also moves the focus out when the window
// is deactivated or a pop-up opens, and back in when it is reactivated; those
// moves leave the control the window's active one, so they are no exit or enter.
#include <QObject>
#include <functional>

class QFocusEvent;
class QWidget;

namespace r11::widgets {

// Follows one control's logical focus from its focus events.
class FocusTracker {
public:
    // True when this focus-in makes the control the active one (an enter).
    bool focusIn(const QFocusEvent *event);
    // True when this focus-out is an exit; the caller then calls left() once
    // the exit is accepted (a control may refuse it and keep the focus).
    bool focusOut(const QFocusEvent *event) const;
    void left() { active_ = false; }
    bool isActive() const { return active_; }

private:
    bool active_ = false;
};

using ControlHandler = std::function<void()>;

// Runs handler when the control is entered / exited. Handlers run at
// an event boundary: failures go to the general error box.
void onEnter(QWidget *control, ControlHandler handler);
void onExit(QWidget *control, ControlHandler handler);

} // namespace r11::widgets

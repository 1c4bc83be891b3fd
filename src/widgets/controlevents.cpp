/*
 * Calls handlers when the keyboard focus enters or leaves a control. onEnter() and onExit() each
 * attach a FocusWatcher, an event filter whose FocusTracker decides which focus events count, and
 * the handler runs through guarded(). Switching to another window or opening a popup is not an
 * exit, so the control stays active meanwhile.
 */
#include "controlevents.h"

#include "widgets/guard.h"

#include <QFocusEvent>
#include <QWidget>

namespace r11::widgets {

namespace {

bool movesWithinWindow(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

class FocusWatcher : public QObject {
public:
    FocusWatcher(QWidget *control, ControlHandler enter, ControlHandler exit)
        : QObject(control), control_(control), enter_(std::move(enter)), exit_(std::move(exit))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != control_)
            return false;
        if (event->type() == QEvent::FocusIn) {
            if (tracker_.focusIn(static_cast<QFocusEvent *>(event)) && enter_)
                widgets::guarded(enter_, control_->window());
        } else if (event->type() == QEvent::FocusOut) {
            if (tracker_.focusOut(static_cast<QFocusEvent *>(event))) {
                // left() comes before the handler, so the tracker is told even when no handler is
                // set.
                tracker_.left();
                if (exit_)
                    widgets::guarded(exit_, control_->window());
            }
        }
        // Returning false lets the control handle the event as usual.
        return false;
    }

private:
    QWidget *control_;
    ControlHandler enter_;
    ControlHandler exit_;
    FocusTracker tracker_;
};

} // namespace

bool FocusTracker::focusIn(const QFocusEvent *event)
{
    // Already active: the window coming back, or the focus kept after a
    // refused exit. Neither is a new enter.
    Q_UNUSED(event);
    if (active_)
        return false;
    active_ = true;
    return true;
}

bool FocusTracker::focusOut(const QFocusEvent *event) const
{
    return active_ && movesWithinWindow(event->reason());
}

void onEnter(QWidget *control, ControlHandler handler)
{
    // The control owns the watcher as its QObject parent and deletes it, so no pointer is kept.
    new FocusWatcher(control, std::move(handler), {});
}

void onExit(QWidget *control, ControlHandler handler)
{
    new FocusWatcher(control, {}, std::move(handler));
}

} // namespace r11::widgets

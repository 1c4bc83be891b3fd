#pragma once
// The hourglass while the user waits on work that holds the event loop (a
// search, fetching the report's rows, generating or printing its pages); put
// back however the work ends, exceptions included.
#include <QCursor>
#include <QGuiApplication>

namespace r11::widgets {

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace r11::widgets

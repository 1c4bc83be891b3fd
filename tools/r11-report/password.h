#pragma once
#include <QString>

namespace r11::tools {

// The user's password: R11_PASSWORD when set; otherwise asked on the terminal
// without echo, or read as one line from standard input when that is no
// terminal. Throws r11::Error when none can be had.
QString readPassword(const QString &user);

} // namespace r11::tools

#pragma once
// A password typed by the user or fed to standard input: on a terminal it is
// typed without echo after a prompt on standard error; otherwise it is the
// first line of standard input. At most kMaxSecretBytes are read, so that a
// stream without line ends (/dev/zero) is refused instead of read for ever.
#include <QByteArray>
#include <QString>
#include <optional>

namespace r11::tools {

constexpr qsizetype kMaxSecretBytes = 1024;

// The line without its line end (LF or CR LF); nothing when standard input
// ends before any byte. Throws r11::Error for a line longer than the limit.
std::optional<QByteArray> readSecretLine(const QString &prompt);

} // namespace r11::tools

#pragma once
// Reading a secret: from an environment variable, else from the terminal
// without echo. Never from the command line.
#include <QString>
#include <optional>

namespace r11::tools {

// The variable's value when set; otherwise a prompt on the terminal (no
// echo) when there is one; otherwise nothing.
std::optional<QString> secretFrom(const char *variable, const QString &prompt);

} // namespace r11::tools

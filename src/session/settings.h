#pragma once
// The installation setting of the application role's password. It is read,
// in this order, from the environment variable R11_ROLE_PASSWORD, then from
// the file $XDG_CONFIG_HOME/r11ph/role-password (~/.config/... when unset),
// which must be readable by its owner only. The value is never logged or shown.
#include <QString>
#include <optional>

namespace r11::session {

QString rolePasswordFilePath();

// The configured role password, or nothing when no source holds one. Throws
// r11::Error when the file exists but others may read it.
std::optional<QString> rolePassword();

} // namespace r11::session

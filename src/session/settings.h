#pragma once
// The installation setting of the application role's password. It is read,
// in this order, from the environment variable R11_ROLE_PASSWORD, then from
// the file $XDG_CONFIG_HOME/r11ph/role-password (~/.config/... when unset),
// which must be a small regular file that only its owner may read or change.
// The value is never logged or shown.
#include <QString>
#include <optional>

namespace r11::session {

QString rolePasswordFilePath();

// The configured role password, or nothing when no source holds one. Throws
// r11::Error when the file exists but others may read or change it (saying
// who may), or when it is no regular file of at most a few kilobytes.
std::optional<QString> rolePassword();

} // namespace r11::session

#pragma once
// The system's reason for a failed call, in the language of the messages.
#include <QString>

namespace r11 {

// A short Portuguese phrase for the errno values a file or stream operation
// meets; the system's own text for anything else.
QString systemReason(int error);

} // namespace r11

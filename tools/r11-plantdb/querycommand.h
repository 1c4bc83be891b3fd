#pragma once
#include <QByteArray>
#include <QList>

namespace r11::tools {

// r11-plantdb query PATH --user U [--company N] [--param NAME=VALUE]... [--time-limit S] "<statement>"
// Runs one production-dialect statement through the library's own connection
// and session set-up and prints its rows as CSV with a header, checking that
// standard output took them. The statement is interrupted after S seconds
// (60 unless given).
void queryCommand(const QList<QByteArray> &args);

} // namespace r11::tools

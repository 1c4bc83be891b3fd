#pragma once
#include <QByteArray>
#include <QList>

namespace r11::tools {

// r11-plantdb create PATH [--carcasses N] [--days D] [--lines L] [--ph-rate P]
//                         [--seed S] [--clock-offset-seconds X]
// Throws r11::Error on bad input; the file is then not there.
void createCommand(const QList<QByteArray> &args);

} // namespace r11::tools

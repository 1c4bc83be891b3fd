#pragma once
// Settings files (the role password, a host's parameter text) are read whole,
// and only when they are regular files of a few kilobytes: a FIFO would block
// the reader for ever and a device such as /dev/zero would never end.
#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace r11 {

struct SmallFile {
    QByteArray content;
    mode_t mode = 0; // permission bits of the file read
};

// The file's content, or nothing when no file has that name. Throws r11::Error,
// naming the file as `what` and `shownPath`, when the name is something other
// than a regular file, when it holds more than `limit` bytes, or when it
// cannot be read. Never waits for a writer.
std::optional<SmallFile> readSmallFile(
    const QByteArray &path, qint64 limit, const QString &what, const QString &shownPath);

} // namespace r11

#pragma once
// Files are read only when they are regular files: a FIFO would block the
// reader for ever and a device such as /dev/zero would never end. Settings
// files (the role password, a host's parameter text) are read whole, and only
// when they hold a few kilobytes.
#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace r11 {

struct SmallFile {
    QByteArray content;
    mode_t mode = 0; // permission bits of the file read
};

// A descriptor open for reading (close-on-exec) on the regular file named
// path. Otherwise fd is -1, and refusal says why after the file's name ("não
// existe", with missing set; "não é um arquivo comum: é um FIFO (pipe
// nomeado)"; "não pôde ser lido: " and the system's reason). Never waits for
// a writer, and never opens a device.
struct RegularFile {
    int fd = -1;
    bool missing = false;
    QString refusal;
    int error = 0; // the system's error number, when it refused
};
RegularFile openRegularFile(const QByteArray &path);

// The file's content, or nothing when no file has that name. Throws r11::Error,
// naming the file as `what` and `shownPath`, when the name is something other
// than a regular file, when it holds more than `limit` bytes, or when it
// cannot be read. Never waits for a writer.
std::optional<SmallFile> readSmallFile(
    const QByteArray &path, qint64 limit, const QString &what, const QString &shownPath);

} // namespace r11

#pragma once
// The one way bytes leave a tool: every write into a file, a stream, standard
// output goes through writeAll(), which carries on after a short write and
// after a signal's interruption, and returns why it stopped. The kernel takes
// what fits and says so only in the count it returns (a full file system, a
// size limit of the process), so a count left unchecked is data lost that
// looks like success.
//
// OutputDevice is that loop as a QIODevice, for writers that take one (Qt's
// PDF writer, the report archive's). Such writers do not all check what
// write() returns; the device keeps its first failure, refuses every write
// after it, and its owner cannot finish it without hearing of it: finish()
// and check() throw.
#include "base/errors.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

namespace r11::tools {

// Writes all `size` bytes to `fd`. Returns 0, or the errno of the write that
// failed (EIO for a write that took nothing without saying why).
[[nodiscard]] int writeAll(int fd, const char *data, qint64 size);

// Why a write failed, for a message: the system's reason, and for EFBIG
// whether the process's own limit on the size of a file (ulimit -f) was met.
QString writeFailureReason(int error);

class OutputDevice : public QIODevice {
    Q_OBJECT
public:
    // Writes into `fd`, which stays its owner's. `failure` turns a reason into
    // the error this output reports (it names the option and the file).
    OutputDevice(int fd, std::function<Error(const QString &reason)> failure);

    bool isSequential() const override { return true; }

    // Throws the output's error once a write has failed.
    void check() const;
    // Sends what is still buffered, then check().
    void finish();
    // A writer that wrote the same file by its own name (see
    // OutputFiles::temporaryName) failed with this errno: the output failed.
    void fail(int error);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool send(const char *data, qint64 size);

    int fd_;
    std::function<Error(const QString &)> failure_;
    QByteArray buffer_;
    int error_ = 0;
};

// Writes all bytes to standard output. Throws r11::Error.
void writeStandardOutput(const QByteArray &bytes);

} // namespace r11::tools

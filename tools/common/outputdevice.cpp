/*
 * Gathers small writes into blocks and pushes them to a descriptor, with the first failure kept as
 * an errno in error_. While error_ is 0, bytes go from writeData() through the buffer, or straight
 * past it when large, to send() and writeAll(). The owner must call finish() at the end, since the
 * last partial block stays in the buffer until then.
 */
#include "outputdevice.h"

#include "base/systemerror.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace r11::tools {

namespace {

// Small writes (a PDF object, an archive chunk's header) are gathered so that
// each reaches the kernel in blocks.
constexpr qsizetype kBlock = 64 * 1024;

} // namespace

int writeAll(int fd, const char *data, qint64 size)
{
    // A descriptor left non-blocking by whoever opened it is waited on.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 20)));
        if (n > 0) {
            data += n;
            size -= n;
        } else if (n < 0 && errno == EINTR) {
            // Nothing was taken, so data and size still stand and the same write is tried again.
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The result of poll() is not needed: the next write() reports whatever is wrong with
            // the descriptor.
            pollfd ready {fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else {
            // A write that returns 0 sets no errno, and returning a stale 0 would read as success.
            return n == 0 ? EIO : errno;
        }
    }
    return 0;
}

QString writeFailureReason(int error)
{
    rlimit limit {};
    // EFBIG can also come from the file system's own limit, so the ulimit is named only when one
    // is set.
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return QStringLiteral("o arquivo passaria do tamanho máximo que este processo pode gravar (ulimit -f: %1 KiB)")
            .arg(quint64(limit.rlim_cur) / 1024);
    return systemReason(error);
}

OutputDevice::OutputDevice(int fd, std::function<Error(const QString &)> failure)
    : fd_(fd), failure_(std::move(failure))
{
}

void OutputDevice::check() const
{
    if (error_ != 0)
        throw failure_(writeFailureReason(error_));
}

void OutputDevice::finish()
{
    if (error_ == 0 && !buffer_.isEmpty()) {
        send(buffer_.constData(), buffer_.size());
        buffer_.clear();
    }
    check();
}

void OutputDevice::fail(int error)
{
    // A later error is often a consequence of the first, so the first stays.
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
}

qint64 OutputDevice::writeData(const char *data, qint64 size)
{
    // Buffered bytes go out first to keep the order: with 60000 held, a write of 10000 would pass
    // 65536, so the 60000 are sent and the 10000 then buffered.
    if (error_ == 0 && !buffer_.isEmpty() && buffer_.size() + size > kBlock
        && send(buffer_.constData(), buffer_.size()))
        buffer_.clear();
    if (error_ == 0 && size >= kBlock)
        send(data, size);
    else if (error_ == 0)
        buffer_.append(data, size);
    return error_ == 0 ? size : -1;
}

bool OutputDevice::send(const char *data, qint64 size)
{
    // Overwrites error_, so callers come here only while it is 0.
    error_ = writeAll(fd_, data, size);
    if (error_ != 0)
        setErrorString(writeFailureReason(error_));
    return error_ == 0;
}

void writeStandardOutput(const QByteArray &bytes)
{
    if (const int error = writeAll(STDOUT_FILENO, bytes.constData(), bytes.size()); error != 0)
        throw Error(QStringLiteral("não foi possível escrever na saída padrão: %1").arg(writeFailureReason(error)));
}

} // namespace r11::tools

/*
 * Opens a path only if it is a regular file, and reads a small one whole. openRegularFile() checks
 * the kind by name, opens, then checks the descriptor itself, and reports failure in its result
 * rather than by throwing. readSmallFile() builds on it, turning a missing file into an empty
 * optional and other failures into Error. The descriptor belongs to the caller of
 * openRegularFile(); readSmallFile() hands it to a Descriptor, which closes it on every way out.
 */
#include "smallfile.h"

#include "errors.h"
#include "systemerror.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace r11 {

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("uma pasta");
    if (S_ISFIFO(mode))
        return QStringLiteral("um FIFO (pipe nomeado)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("um dispositivo");
    if (S_ISSOCK(mode))
        return QStringLiteral("um socket");
    return QStringLiteral("um arquivo especial");
}

// Uses KiB only for exact multiples, so that no size is rounded: 4096 gives "4 KiB", 5000 gives
// "5000 bytes".
QString sizeText(qint64 bytes)
{
    return bytes % 1024 == 0 ? QStringLiteral("%1 KiB").arg(bytes / 1024) : QStringLiteral("%1 bytes").arg(bytes);
}

QString unreadable(int error)
{
    return QStringLiteral("não pôde ser lido: %1").arg(systemReason(error));
}

// Must stay the single owner of its descriptor: a copy would close the same number twice.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

RegularFile openRegularFile(const QByteArray &path)
{
    RegularFile result;
    // Failures leave through here, so a caller can test fd alone: it is -1 and nothing stays open.
    auto refuse = [&](const QString &why) {
        if (result.fd >= 0)
            ::close(result.fd);
        result.fd = -1;
        result.refusal = why;
        return result;
    };
    // Takes errno by value, before the close() in refuse() can change it.
    auto systemRefusal = [&](int error) {
        result.error = error;
        return refuse(unreadable(error));
    };
    auto notRegular = [](mode_t mode) { return QStringLiteral("não é um arquivo comum: é %1").arg(kindOf(mode)); };
    struct stat named {};
    if (::stat(path.constData(), &named) != 0) {
        // stat() follows links, so a symbolic link to nothing also counts as missing. In this case
        // error stays 0.
        result.missing = errno == ENOENT;
        return result.missing ? refuse(QStringLiteral("não existe")) : systemRefusal(errno);
    }
    // Refused before opening: opening some devices already does something.
    if (!S_ISREG(named.st_mode))
        return refuse(notRegular(named.st_mode));
    // If a FIFO has taken the name since stat(), O_NONBLOCK makes the open return at once instead
    // of waiting for a writer; O_NOCTTY keeps a terminal from becoming the controlling one.
    result.fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (result.fd < 0)
        return systemRefusal(errno);
    // The name may have changed hands since stat(): what counts is what was opened.
    struct stat opened {};
    if (::fstat(result.fd, &opened) != 0)
        return systemRefusal(errno);
    if (!S_ISREG(opened.st_mode))
        return refuse(notRegular(opened.st_mode));
    return result;
}

std::optional<SmallFile> readSmallFile(
    const QByteArray &path, qint64 limit, const QString &what, const QString &shownPath)
{
    auto failure = [&](const QString &why) { return Error(QStringLiteral("%1 (%2) %3").arg(what, shownPath, why)); };
    auto systemFailure = [&](int error) { return failure(unreadable(error)); };
    const RegularFile regular = openRegularFile(path);
    if (regular.missing)
        return std::nullopt;
    if (regular.fd < 0)
        throw failure(regular.refusal);
    Descriptor file;
    file.fd = regular.fd;
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0)
        throw systemFailure(errno);
    if (opened.st_size > limit)
        throw failure(QStringLiteral("tem %1 bytes; o limite é %2").arg(opened.st_size).arg(sizeText(limit)));

    SmallFile result;
    result.mode = opened.st_mode & 07777;
    // The extra byte tells a full file from one too long: with a limit of 4096, a file of 4096
    // bytes leaves room for a read that returns 0, while a 4097th byte ends the loop and is
    // refused.
    result.content.resize(limit + 1);
    qint64 filled = 0;
    while (filled <= limit) {
        // read() may return less than asked, hence the loop. The count asked for is at least 1, so
        // a result of 0 can only mean the end of the file.
        const ssize_t n = ::read(file.fd, result.content.data() + filled, size_t(limit + 1 - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw systemFailure(errno);
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > limit) // it grew while being read
        throw failure(QStringLiteral("tem mais de %1").arg(sizeText(limit)));
    result.content.truncate(filled);
    return result;
}

} // namespace r11

#include "temporaryfile.h"

#include "processguard.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace r11::tools {

namespace {

constexpr int kNameAttempts = 100;

QByteArray hiddenName(const QByteArray &folder, const QByteArray &leaf, const QByteArray &suffix)
{
    return folder + "/." + leaf.left(128) + '.' + suffix;
}

QByteArray randomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(6, '\0');
    for (char &c : out)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return out;
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    if (hasName())
        ::unlink(name_.constData());
    forgetName();
    if (fd_ >= 0)
        ::close(fd_);
}

int TemporaryFile::create(const QByteArray &folder, const QByteArray &leaf, bool placed)
{
    folder_ = folder;
    leaf_ = leaf;
    fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Linking it in later goes through /proc; without /proc it keeps a name from the start.
    struct stat st {};
    if (fd_ >= 0 && placed && ::stat(openableName().constData(), &st) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0)
        return 0;
    // No such file on this file system (EOPNOTSUPP, or EISDIR from a kernel
    // that does not know the flag): a hidden name. Any other failure recurs here
    // and is reported as this one's.
    QByteArray name = hiddenName(folder, leaf, "XXXXXX");
    TemporaryNaming naming;
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return errno;
    keepName(name);
    return 0;
}

QByteArray TemporaryFile::openableName() const
{
    return hasName() ? name_ : QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd_);
}

int TemporaryFile::placeAt(const QByteArray &target, bool replace)
{
    if (!hasName()) {
        // The link is made only where no name is: the check and the creation are one.
        if (::linkat(AT_FDCWD, openableName().constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST || !replace)
            return errno;
        // A rename replaces a file in one step, but needs a name to rename: the
        // file without one gets it only now, complete, for that one step.
        if (const int error = giveHiddenName(); error != 0)
            return error;
    }
    int result = -1;
    if (replace) {
        result = ::rename(name_.constData(), target.constData());
    } else {
        result = ::renameat2(AT_FDCWD, name_.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // A file system without that rename: a hard link fails the same way on a name that exists.
            result = ::link(name_.constData(), target.constData());
            if (result == 0)
                ::unlink(name_.constData());
        }
    }
    if (result != 0)
        return errno;
    forgetName();
    return 0;
}

int TemporaryFile::giveHiddenName()
{
    const QByteArray from = openableName();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = hiddenName(folder_, leaf_, randomSuffix());
        TemporaryNaming naming;
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        keepName(name);
        return 0;
    }
    return EEXIST;
}

void TemporaryFile::keepName(const QByteArray &name)
{
    // The signal handler removes what it holds; a name it cannot hold is removed here.
    try {
        slot_ = holdTemporary(name);
    } catch (...) {
        ::unlink(name.constData());
        throw;
    }
    name_ = name;
}

void TemporaryFile::forgetName()
{
    releaseTemporary(slot_);
    slot_ = -1;
    name_.clear();
}

} // namespace r11::tools

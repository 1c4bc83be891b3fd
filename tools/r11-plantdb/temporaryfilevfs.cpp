/*
 * Registers a copy of SQLite's default file layer under its own name and puts wrappers around the
 * system calls that open and write files. The first call of temporaryFileVfs() does all of this,
 * and later calls return its result. A descriptor path then passes unchanged through
 * fullPathname() and openAsGiven(), which must agree on what such a path is. The write wrappers
 * hand their results to noted(), which keeps the errno that lastWriteFailure() returns.
 */
#include "temporaryfilevfs.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace r11::tools {

namespace {

constexpr char kName[] = "r11-temporario";
constexpr char kDescriptorPrefix[] = "/proc/self/fd/";

// The default layer as it was found. It must be filled before replace() or fullPathname() runs,
// since both call through it.
sqlite3_vfs base;
sqlite3_syscall_ptr systemOpen = nullptr;
sqlite3_syscall_ptr systemWrite = nullptr;
sqlite3_syscall_ptr systemPwrite = nullptr;
sqlite3_syscall_ptr systemPwrite64 = nullptr;
// Atomic because SQLite may write from several threads. A later successful write does not clear
// it.
std::atomic<int> writeFailure {0};

bool isDescriptorName(const char *name)
{
    // sizeof counts the terminating zero, so 14 characters are compared: "/proc/self/fd/7"
    // matches, "/proc/self/fd" does not.
    return std::strncmp(name, kDescriptorPrefix, sizeof kDescriptorPrefix - 1) == 0;
}

int fullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    if (!isDescriptorName(name))
        return base.xFullPathname(vfs, name, size, out);
    const size_t length = std::strlen(name);
    // The terminating zero needs a byte too: the 15 characters of "/proc/self/fd/7" fit a size of
    // 16 but not of 15.
    if (length >= size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

int openAsGiven(const char *name, int flags, int mode)
{
    if (isDescriptorName(name))
        flags &= ~O_NOFOLLOW;
    return reinterpret_cast<int (*)(const char *, int, int)>(systemOpen)(name, flags, mode);
}

ssize_t noted(ssize_t result)
{
    // Interrupted and would-block calls are not counted as failures. errno is read before another
    // call can change it, and the result goes back untouched for SQLite's own handling.
    if (result < 0 && errno != EINTR && errno != EAGAIN)
        writeFailure.store(errno);
    return result;
}

ssize_t writeNoted(int fd, const void *data, size_t size)
{
    return noted(reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(systemWrite)(fd, data, size));
}

ssize_t pwriteNoted(int fd, const void *data, size_t size, off_t at)
{
    return noted(reinterpret_cast<ssize_t (*)(int, const void *, size_t, off_t)>(systemPwrite)(fd, data, size, at));
}

ssize_t pwrite64Noted(int fd, const void *data, size_t size, off64_t at)
{
    return noted(reinterpret_cast<ssize_t (*)(int, const void *, size_t, off64_t)>(systemPwrite64)(fd, data, size, at));
}

// Puts `replacement` in the place of SQLite's system call `name`, keeping the
// original in `original`; a call this SQLite does not have stays absent.
bool replace(const char *name, sqlite3_syscall_ptr &original, sqlite3_syscall_ptr replacement)
{
    // Fetched before the replacement is set; afterwards the lookup would return the wrapper, which
    // would then call itself.
    original = base.xGetSystemCall(&base, name);
    return !original || base.xSetSystemCall(&base, name, replacement) == SQLITE_OK;
}

} // namespace

const char *temporaryFileVfs()
{
    // A copy of the default layer keeps its data and its methods. The system
    // calls are SQLite's for every layer of this system: the replacements
    // change nothing for any other name or write.
    static sqlite3_vfs layer;
    static const bool registered = [] {
        const sqlite3_vfs *found = sqlite3_vfs_find(nullptr);
        if (!found || !found->xGetSystemCall || !found->xSetSystemCall)
            return false;
        base = *found;
        // A missing write call is accepted, but `open` must exist, because descriptor names cannot
        // be followed without its wrapper.
        if (!replace("open", systemOpen, reinterpret_cast<sqlite3_syscall_ptr>(openAsGiven)) || !systemOpen
            || !replace("write", systemWrite, reinterpret_cast<sqlite3_syscall_ptr>(writeNoted))
            || !replace("pwrite", systemPwrite, reinterpret_cast<sqlite3_syscall_ptr>(pwriteNoted))
            || !replace("pwrite64", systemPwrite64, reinterpret_cast<sqlite3_syscall_ptr>(pwrite64Noted)))
            return false;
        layer = base;
        layer.zName = kName;
        layer.pNext = nullptr;
        layer.xFullPathname = fullPathname;
        // The 0 keeps the default layer as the default, so only an open that names this layer uses
        // fullPathname(). SQLite keeps the pointer, which is why `layer` is static.
        return sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
    }();
    return registered ? kName : nullptr;
}

int lastWriteFailure()
{
    return writeFailure.load();
}

} // namespace r11::tools

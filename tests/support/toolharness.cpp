/*
 * Starts a program in a child process, collects its two output streams and exit state, and turns
 * folders into sorted text listings that can be compared. A listing expected after a run is
 * standardEntries() passed through changed(), in the form and order snapshot() gives. snapshot(),
 * temporaryInProgress() and the emptying of a Folder share one directory walk over the raw bytes
 * of names. run() and canRefuseUnnamedTemporaries() install the same seccomp filter, and
 * runProblem() judges an Outcome afterwards.
 */
#include "support/toolharness.h"

#include <QDir>
#include <QProcessEnvironment>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace r11::test {

namespace {

// Read from the monotonic clock, so that setting the system time during a run cannot move its
// deadline. 5 s and 250000000 ns give 5250.
qint64 nowMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Builds the null-terminated array execve() takes. The pointers lead into the byte arrays
// themselves, so the list must outlive the result and stay unchanged.
std::vector<char *> pointers(QList<QByteArray> &strings)
{
    std::vector<char *> out;
    for (QByteArray &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The bytes C3 A9 become %C3%A9. A percent sign is escaped too, as %25, so a name that literally
// contains %C3 cannot look like an escaped byte.
QString percentName(const QByteArray &name)
{
    QString out;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x80 || b == '%'
            ? QLatin1Char('%') + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'))
            : QString(QLatin1Char(c));
    }
    return out;
}

// open() and openat() with O_TMPFILE fail with EOPNOTSUPP, as on a file
// system that has no such files; every other call is allowed.
#if defined(__x86_64__)
constexpr bool kFilterWorks = true;
constexpr unsigned kTmpfileBit = 020000000; // __O_TMPFILE; O_TMPFILE adds O_DIRECTORY
// Jump counts are relative to the next instruction, so adding or removing one means recounting. A
// foreign architecture skips 7 from the second instruction and lands on ALLOW; openat with the bit
// set skips 4 from the sixth and lands on ERRNO. The architecture is tested first because call
// numbers differ between architectures. The flags sit in args[2] for openat but in args[1] for
// open.
sock_filter kNoTmpfile[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 7),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 4, 3),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 2),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
};
#else
constexpr bool kFilterWorks = false;
// Gives the shared code an array to refer to; kFilterWorks makes the probe answer false here.
sock_filter kNoTmpfile[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
#endif

// What an entry is: a link's target, a folder, a FIFO, a device, or a
// regular file's mode and content.
QString describeEntry(const QByteArray &full)
{
    // lstat() looks at the link itself, so a link to a folder is listed as a link and a dangling
    // one can still be described.
    struct stat st {};
    ::lstat(full.constData(), &st);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(full.constData(), target, sizeof target);
        return QStringLiteral("-> ") + percentName(QByteArray(target, n > 0 ? n : 0));
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("pasta");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    // Reading a FIFO could block and a device such as /dev/zero never ends, so only regular files
    // get past this point.
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("dispositivo");
    QByteArray content;
    const int fd = ::open(full.constData(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, n);
    if (fd >= 0)
        ::close(fd);
    // The mask drops the file type and keeps the permission bits: 0100644 is written as 644.
    return QString::number(st.st_mode & 07777, 8) + QLatin1Char(' ') + describeContent(content);
}

// Calls visit with the bytes of each entry's name and its full path, "." and
// ".." left out; false when the folder cannot be read.
bool forEachEntry(const QByteArray &folder, const std::function<void(const QByteArray &, const QByteArray &)> &visit)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    while (dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            visit(name, folder + '/' + name);
    }
    ::closedir(dir);
    return true;
}

} // namespace

Outcome run(const ToolRun &r)
{
    QList<QByteArray> argv {r.program};
    argv += r.arguments;
    QList<QByteArray> envp;
    for (const QString &e : r.environment)
        envp << e.toUtf8();
    // The arrays are built before fork(), because the child may not allocate memory.
    std::vector<char *> argvp = pointers(argv);
    std::vector<char *> envpp = pointers(envp);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends themselves out of the program; the copies dup2() makes on
    // 1 and 2 lose that flag and survive execve().
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    const QByteArray devZero("/dev/zero"), devNull("/dev/null"), devFull("/dev/full");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int in = ::open(r.in == Stdin::Endless ? devZero.constData() : devNull.constData(), O_RDONLY);
        ::dup2(in, 0);
        if (r.out == Stdout::Pipe)
            ::dup2(outPipe[1], 1);
        else if (r.out == Stdout::Full)
            ::dup2(::open(devFull.constData(), O_WRONLY), 1);
        else
            ::close(1);
        ::dup2(errPipe[1], 2);
        ::umask(022);
        // A signal that dumps core must not leave a core file in the folder the test lists.
        const rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Zero is a real limit; only a negative value skips this. Soft and hard limit are equal,
        // so an unprivileged program cannot raise it again.
        if (r.fileSizeLimit >= 0) {
            const rlimit size {rlim_t(r.fileSizeLimit), rlim_t(r.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
                ::_exit(125);
        }
        if (r.refuseUnnamedTemporaries) {
            sock_fprog program {static_cast<unsigned short>(sizeof kNoTmpfile / sizeof kNoTmpfile[0]), kNoTmpfile};
            // Without privileges the kernel accepts a filter only once no_new_privs is set, so the
            // order matters. The filter stays in force across execve().
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
                || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
                ::_exit(124);
        }
        // The exit code tells which preparation failed: 124 the filter, 125 the file size limit,
        // 126 the folder, 127 execve() itself.
        if (::chdir(r.folder.constData()) != 0)
            ::_exit(126);
        ::execve(argvp[0], argvp.data(), envpp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent has just given up its write ends; a copy kept here would prevent the streams from
    // ever reaching their end.
    Outcome o;
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return o;
    }
    // The child may not have reached execve() yet, and nothing reads its pipes until the callback
    // returns. The hang guard starts counting afterwards.
    if (r.whileRunning)
        r.whileRunning(pid);

    const qint64 deadline = nowMs() + qint64(r.hangGuardSeconds) * 1000;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray *sinks[2] = {&o.out, &o.err};
    // Counts the streams not yet at their end. The loop follows them rather than the child's exit,
    // so output still in the pipes is collected.
    int open = 2;
    while (open > 0) {
        const qint64 left = deadline - nowMs();
        if (left <= 0) {
            o.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // Waits a second at most before the deadline is looked at again; the cap also keeps the
        // value within int.
        if (::poll(fds, 2, int(std::min<qint64>(left, 1000))) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // An ended stream has fd -1, which poll() passes over. POLLHUP counts as readable
            // because data may remain before the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd &f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    rusage usage {};
    // wait4() gives the usage of this one child, where getrusage(RUSAGE_CHILDREN) would give the
    // largest of all children reaped so far. An interrupted wait is repeated.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    o.peakRssKiB = usage.ru_maxrss;
    if (WIFEXITED(status))
        o.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        o.signal = WTERMSIG(status);
    return o;
}

bool canRefuseUnnamedTemporaries()
{
    // Tried once in a child: a container may refuse seccomp filters.
    static const bool works = [] {
        if (!kFilterWorks)
            return false;
        // Encoded before fork(), again to keep allocation out of the child.
        const QByteArray folder = QFile::encodeName(QDir::tempPath());
        // A filter cannot be taken off again, so installing it in the test process would bind that
        // process and its later children.
        const pid_t pid = ::fork();
        if (pid == 0) {
            sock_fprog program {static_cast<unsigned short>(sizeof kNoTmpfile / sizeof kNoTmpfile[0]), kNoTmpfile};
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
                || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
                ::_exit(1);
            // An open refused for another reason, such as missing permission, does not count as
            // the filter working.
            const bool refused = ::open(folder.constData(), O_TMPFILE | O_WRONLY, 0600) < 0 && errno == EOPNOTSUPP;
            ::_exit(refused ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return works;
}

bool takesUnnamedTemporaries(const QString &folder)
{
    // The file never gets a name, so closing it leaves nothing behind.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

InProgress temporaryInProgress(int pid, const QString &folder)
{
    InProgress found;
    // The links in /proc hold resolved paths, so the folder is resolved as well. The closing slash
    // keeps /tmp/ab from matching /tmp/a.
    const QByteArray within = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
    forEachEntry("/proc/" + QByteArray::number(pid) + "/fd", [&](const QByteArray &, const QByteArray &full) {
        char target[4096];
        const ssize_t n = ::readlink(full.constData(), target, sizeof target);
        const QByteArray path(target, n > 0 ? n : 0);
        if (!path.startsWith(within))
            return;
        const QByteArray leaf = path.mid(within.size());
        // A file without a name shows as "#<inode> (deleted)" in its folder.
        const bool unnamed = leaf.startsWith('#') && leaf.endsWith(" (deleted)");
        struct stat st {};
        // stat() goes through the /proc link to the open file, which works even without a name. A
        // slash in leaf means a subfolder, which is passed over.
        if (leaf.contains('/') || !(unnamed || leaf.startsWith('.')) || ::stat(full.constData(), &st) != 0
            || !S_ISREG(st.st_mode))
            return;
        found.size = std::max<qint64>(found.size, st.st_size);
        found.named = !unnamed;
    });
    return found;
}

QStringList cleanEnvironment(const QStringList &extra)
{
    QStringList env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys()) {
        if (name.startsWith(QLatin1String("R11_")) || name == QLatin1String("XDG_CONFIG_HOME"))
            continue;
        env << name + QLatin1Char('=') + system.value(name);
    }
    for (const QString &e : extra) {
        // The '=' stays in the compared text, so replacing HOME leaves HOMEPAGE alone.
        const QString name = e.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        env.erase(std::remove_if(env.begin(), env.end(), [&](const QString &old) { return old.startsWith(name); }),
            env.end());
        env << e;
    }
    return env;
}

QStringList snapshot(const QString &folder)
{
    QStringList entries;
    const bool read
        = forEachEntry(QFile::encodeName(folder), [&entries](const QByteArray &name, const QByteArray &full) {
              entries << percentName(name) + QStringLiteral(": ") + describeEntry(full);
          });
    // A line of its own keeps an unreadable folder from passing for an empty one.
    if (!read)
        return {QStringLiteral("(pasta ilegível)")};
    // Folders are read in no fixed order; sorting makes two listings comparable.
    entries.sort();
    return entries;
}

FifoReader::FifoReader(const QByteArray &path) : path_(path)
{
    // Opening a FIFO for reading blocks until a writer opens it, so that happens on the thread.
    // got_ belongs to the thread until join().
    thread_ = std::thread([this] {
        const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                got_.append(buffer, n);
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(fd);
    });
}

// Destroying a std::thread that is still joinable terminates the process, so the thread is joined
// here if no one called finish().
FifoReader::~FifoReader()
{
    finish();
}

QByteArray FifoReader::finish()
{
    // A second join() would throw; later calls hand back what the first one collected.
    if (finished_)
        return got_;
    finished_ = true;
    // A reader still waiting for a writer that never came is released by one that writes nothing.
    const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
    thread_.join();
    return got_;
}

QString describeContent(const QByteArray &content)
{
    if (content.isEmpty())
        return QStringLiteral("vazio");
    // The zero byte written in the literal is compared too, making 16 bytes.
    if (content.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("banco");
    if (content.startsWith("%PDF-"))
        return QStringLiteral("pdf");
    if (content.startsWith("R11RAF\r\n"))
        return QStringLiteral("raf");
    // Any ZIP archive can start with these four bytes; the workbook's entry name, which ZIP stores
    // uncompressed, settles it.
    if (content.startsWith("PK\x03\x04") && content.contains("xl/workbook.xml"))
        return QStringLiteral("xlsx");
    // Without a line feed indexOf() gives -1 and firstLine is empty, so the content falls through
    // to plain text.
    const QByteArray firstLine = content.left(content.indexOf('\n') + 1);
    if (firstLine.endsWith("\r\n") && firstLine.split(',').contains("LOTE"))
        return QStringLiteral("csv");
    QString text = QString::fromUtf8(content.left(80));
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

Folder::~Folder()
{
    // Depth first, by the bytes of each name: QTemporaryDir addresses names as text.
    std::function<void(const QByteArray &)> clear = [&clear](const QByteArray &path) {
        forEachEntry(path, [&clear](const QByteArray &, const QByteArray &full) {
            // lstat() keeps a link to a folder from being followed, which would empty a folder
            // outside this one; the link itself is unlinked.
            struct stat st {};
            if (::lstat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                clear(full);
                ::rmdir(full.constData());
            } else {
                ::unlink(full.constData());
            }
        });
    };
    // Only the contents go here; dir_ removes the folder itself when it is destroyed after this
    // body.
    if (dir_.isValid())
        clear(QFile::encodeName(dir_.path()));
}

void makeStandardEntries(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder) + '/';
    // The mode is set by chmod() because the umask would trim one given at creation, and
    // snapshot() lists it.
    auto write = [&](const char *name, const QByteArray &content, mode_t mode) {
        QFile f(QFile::decodeName(dir + name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        f.close();
        ::chmod((dir + name).constData(), mode);
    };
    write("alvo.csv", "alvo\n", 0644);
    write("old.csv", "antigo\n", 0640);
    // A folder the tests rely on: a link that could not be made would hide what its row checks.
    if (::symlink("alvo.csv", (dir + "link.csv").constData()) != 0
        || ::symlink("novo-alvo.csv", (dir + "solto.csv").constData()) != 0
        || ::symlink("/dev/null", (dir + "nulo").constData()) != 0)
        qFatal("could not make the links of the test folder %s", dir.constData());
    ::mkdir((dir + "pasta").constData(), 0755);
    ::mkfifo((dir + "fifo").constData(), 0600);
}

QStringList standardEntries()
{
    // Must stay sorted and in step with makeStandardEntries(), since snapshot() returns a sorted
    // list.
    return {QStringLiteral("alvo.csv: 644 alvo\\n"), QStringLiteral("fifo: fifo"),
        QStringLiteral("link.csv: -> alvo.csv"), QStringLiteral("nulo: -> /dev/null"),
        QStringLiteral("old.csv: 640 antigo\\n"), QStringLiteral("pasta: pasta"),
        QStringLiteral("solto.csv: -> novo-alvo.csv")};
}

QStringList changed(QStringList listing, const QStringList &changes)
{
    // On standardEntries(), "-fifo" drops that entry, while "old.csv: 640 novo" drops the old.csv
    // entry and then adds itself. A name not yet listed removes nothing and is simply added.
    for (const QString &change : changes) {
        const QString name
            = change.startsWith(QLatin1Char('-')) ? change.mid(1) : change.section(QStringLiteral(": "), 0, 0);
        listing.erase(std::remove_if(listing.begin(), listing.end(),
                          [&](const QString &e) { return e.section(QStringLiteral(": "), 0, 0) == name; }),
            listing.end());
        if (!change.startsWith(QLatin1Char('-')))
            listing << change;
    }
    listing.sort();
    return listing;
}

QString checkSystemDevices()
{
    QStringList damage;
    const struct {
        const char *path;
        unsigned minor;
    } devices[] = {{"/dev/null", 3}, {"/dev/full", 7}};
    for (const auto &d : devices) {
        struct stat st {};
        // lstat() makes a link in the device's place count as damage, even one leading to a real
        // device. Linux numbers these two 1:3 and 1:7.
        if (::lstat(d.path, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == d.minor)
            continue;
        damage << QString::fromLatin1(d.path);
        // The path stays in the report even when the device is made again. mknod() cannot replace
        // an existing entry, hence unlink() first, and chmod() restores the bits the umask takes.
        if (::geteuid() == 0) {
            ::unlink(d.path);
            ::mknod(d.path, S_IFCHR | 0666, makedev(1, d.minor));
            ::chmod(d.path, 0666);
        }
    }
    return damage.isEmpty() ? QString() : QStringLiteral("substituído: ") + damage.join(QStringLiteral(", "));
}

QString runProblem(const Outcome &outcome)
{
    // Checked before anything else because the call also restores the devices, which a hung run
    // must not skip.
    if (const QString devices = checkSystemDevices(); !devices.isEmpty())
        return devices;
    if (outcome.hung)
        return QStringLiteral("the run did not end");
    if (outcome.peakRssKiB >= kMemoryBoundKiB)
        return QStringLiteral("peak memory %1 KiB").arg(outcome.peakRssKiB);
    // An exit code or a signal is not a problem here; comparing those is left to the caller.
    return {};
}

QList<QByteArray> bytes(const QStringList &list)
{
    QList<QByteArray> out;
    for (const QString &s : list)
        out << s.toUtf8();
    return out;
}

} // namespace r11::test

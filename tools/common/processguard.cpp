#include "processguard.h"

#include "base/errors.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace r11::tools {

namespace {

constexpr int kSlots = 16;
constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written only outside the handler: the name first, then the flag.
char names[kSlots][PATH_MAX];
std::atomic<int> held[kSlots];

// The process has threads (Qt's, fontconfig's), and a signal sent to the
// process goes to any one of them that does not block it. `ending` lets one
// handler do the work while any other waits for it to end the process, and
// `naming` (with TemporaryNaming's check of `ending`) keeps a name being
// given in one thread from escaping a handler in another.
std::atomic<int> ending {0};
std::atomic<int> naming {0};
static_assert(std::atomic<int>::is_always_lock_free, "used inside a signal handler");

sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kHandled)
        sigaddset(&set, s);
    return set;
}

[[noreturn]] void waitForTheEnd()
{
    for (;;)
        ::pause();
}

extern "C" void removeTemporariesAndEnd(int signal)
{
    if (ending.exchange(1) != 0)
        waitForTheEnd();
    while (naming.load() != 0) {}
    for (int i = 0; i < kSlots; ++i)
        if (held[i].load() != 0)
            ::unlink(names[i]);
    // The signal's own action ends the process; the other handled signals stay
    // blocked in this thread (the action's mask) until then.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    waitForTheEnd();
}

void holdClosedStream(int fd)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int placeholder = ::open("/dev/null", O_RDONLY);
    if (placeholder >= 0 && placeholder != fd) {
        ::dup2(placeholder, fd);
        ::close(placeholder);
    }
}

void handle(int signal)
{
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return; // started with the signal ignored (nohup, a background job): leave it so
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    // A second signal, of any of these kinds, waits while the temporaries are removed.
    action.sa_mask = handledSignals();
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void guardProcess()
{
    for (int fd = 0; fd <= 2; ++fd)
        holdClosedStream(fd);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    for (int signal : kHandled)
        handle(signal);
}

TemporaryNaming::TemporaryNaming()
{
    const sigset_t set = handledSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
    naming.store(1);
    if (ending.load() != 0) {
        naming.store(0);
        waitForTheEnd();
    }
}

TemporaryNaming::~TemporaryNaming()
{
    naming.store(0);
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int holdTemporary(const QByteArray &path)
{
    if (path.size() >= PATH_MAX)
        throw Error(QStringLiteral("nome de arquivo temporário longo demais"));
    for (int i = 0; i < kSlots; ++i) {
        if (held[i].load() != 0)
            continue;
        std::memcpy(names[i], path.constData(), size_t(path.size()) + 1);
        held[i].store(1);
        return i;
    }
    throw Error(QStringLiteral("arquivos temporários demais ao mesmo tempo"));
}

void releaseTemporary(int slot)
{
    if (slot >= 0 && slot < kSlots)
        held[slot].store(0);
}

} // namespace r11::tools

#include "processguard.h"

#include "base/errors.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace r11::tools {

namespace {

constexpr int kSlots = 16;

// Written only outside the handler: the name first, then the flag.
char names[kSlots][PATH_MAX];
volatile sig_atomic_t held[kSlots];

extern "C" void removeTemporariesAndEnd(int signal)
{
    const int saved = errno;
    for (int i = 0; i < kSlots; ++i)
        if (held[i])
            ::unlink(names[i]);
    errno = saved;
    // SA_RESETHAND restored the default action; it takes effect once this returns.
    ::raise(signal);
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
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void guardProcess()
{
    for (int fd = 0; fd <= 2; ++fd)
        holdClosedStream(fd);
    ::signal(SIGPIPE, SIG_IGN);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        handle(signal);
}

int holdTemporary(const QByteArray &path)
{
    if (path.size() >= PATH_MAX)
        throw Error(QStringLiteral("nome de arquivo temporário longo demais"));
    for (int i = 0; i < kSlots; ++i) {
        if (held[i])
            continue;
        std::memcpy(names[i], path.constData(), size_t(path.size()) + 1);
        held[i] = 1;
        return i;
    }
    throw Error(QStringLiteral("arquivos temporários demais ao mesmo tempo"));
}

void releaseTemporary(int slot)
{
    if (slot >= 0 && slot < kSlots)
        held[slot] = 0;
}

} // namespace r11::tools

/*
 * Cuts off a statement that outlasts its limit by shutting the session's socket from a background
 * thread. watch() returns a guard that starts the clock when made and stops it when destroyed,
 * while run() sleeps until the state changes or the time is up. The state they share is guarded by
 * mutex_. Expiry is final for the object, and abandoned() reports it once.
 */
#include "statementdeadline.h"

#include <sys/socket.h>

namespace r11::plantserver {

namespace {

constexpr std::chrono::seconds kDefaultServerLimit {600};
constexpr std::chrono::seconds kLongestServerLimit {86400};
// Lets the server's own cancellation arrive first: with the default of 600 s the client gives up
// at 605 s.
constexpr std::chrono::seconds kGrace {5};

} // namespace

// Holds a reference, so it must be destroyed before its deadline.
class StatementDeadline::Watch : public data::StatementWatch {
public:
    explicit Watch(StatementDeadline &deadline) : deadline_(deadline) { deadline_.arm(); }
    ~Watch() override { deadline_.disarm(); }

private:
    StatementDeadline &deadline_;
};

StatementDeadline::StatementDeadline(int socket, std::chrono::milliseconds limit)
    : socket_(socket), limit_(limit), thread_([this] { run(); })
{
}

StatementDeadline::~StatementDeadline()
{
    {
        // Set under the lock so that run() cannot miss it between its test and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

std::unique_ptr<data::StatementWatch> StatementDeadline::watch()
{
    return std::make_unique<Watch>(*this);
}

QString StatementDeadline::abandoned()
{
    std::lock_guard lock(mutex_);
    if (!expired_ || told_)
        return {};
    told_ = true;
    return QStringLiteral("O servidor PostgreSQL não respondeu em %1 s: a rede ou o servidor parou. O comando foi "
                          "abandonado e nada foi gravado; tente de novo (um relatório que precise de mais tempo: "
                          "defina R11_STATEMENT_TIMEOUT, em segundos).")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(limit_).count());
}

void StatementDeadline::arm()
{
    {
        std::lock_guard lock(mutex_);
        if (depth_++ > 0)
            return; // a statement run within another's work: the outer one's clock goes on
        until_ = std::chrono::steady_clock::now() + limit_;
    }
    changed_.notify_one();
}

void StatementDeadline::disarm()
{
    {
        std::lock_guard lock(mutex_);
        --depth_;
    }
    changed_.notify_one();
}

void StatementDeadline::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (depth_ == 0 || expired_) {
            changed_.wait(lock);
            continue;
        }
        const auto until = until_;
        // The wait may time out just as the statement ends or another starts, so the depth and the
        // time are checked again before the socket is shut.
        if (changed_.wait_until(lock, until) == std::cv_status::timeout && depth_ > 0 && until_ == until
            && !stopping_) {
            // The waiting call returns with an error once its socket is shut;
            // the session is not used again (a lost one is made anew).
            expired_ = true;
            ::shutdown(socket_, SHUT_RDWR);
        }
    }
}

std::chrono::seconds StatementDeadline::serverLimit()
{
    bool ok = false;
    const qint64 seconds = qEnvironmentVariable("R11_STATEMENT_TIMEOUT").trimmed().toLongLong(&ok);
    // A value out of range is not clamped: 90000 gives the default 600, as an unset or unreadable
    // one does.
    if (!ok || seconds < 1 || seconds > kLongestServerLimit.count())
        return kDefaultServerLimit;
    return std::chrono::seconds(seconds);
}

std::chrono::milliseconds StatementDeadline::clientLimit(std::chrono::milliseconds serverLimit)
{
    return serverLimit + kGrace;
}

} // namespace r11::plantserver

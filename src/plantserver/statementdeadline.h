#pragma once
// A deadline of the client's own for each statement on the server. The
// server cancels a statement past its statement_timeout itself; but a network
// that stops answering (a frozen link, a proxy that forwards nothing, a server
// that stopped) leaves the client library waiting on its socket for ever, as
// TCP sees nothing wrong. Past the server's limit and a grace, the socket is
// shut down, the waiting call returns, and the statement is reported as given up.
#include "data/dialect.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace r11::plantserver {

class StatementDeadline {
public:
    // `socket` is the session's; the deadline of a statement is `limit` after it starts.
    StatementDeadline(int socket, std::chrono::milliseconds limit);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline &) = delete;
    StatementDeadline &operator=(const StatementDeadline &) = delete;

    // Starts the clock of a statement, stopped when the watch goes.
    std::unique_ptr<data::StatementWatch> watch();
    // The message for a statement given up on, once; empty when none was. The
    // session is then lost (its socket shut), and the next statement makes a new one.
    QString abandoned();

    // How long a statement may take on the server: R11_STATEMENT_TIMEOUT (in
    // seconds, from 1 to a day; a report of a very large day may need more than
    // the default of ten minutes).
    static std::chrono::seconds serverLimit();
    // The server's limit and the time its cancellation takes to come back.
    static std::chrono::milliseconds clientLimit(std::chrono::milliseconds serverLimit);

private:
    class Watch;
    void arm();
    void disarm();
    void run();

    const int socket_;
    const std::chrono::milliseconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int depth_ = 0;
    bool stopping_ = false;
    bool expired_ = false;
    bool told_ = false;
    std::chrono::steady_clock::time_point until_;
    std::thread thread_; // last: starts once the rest is there
};

} // namespace r11::plantserver

#pragma once
// The process-wide part of writing files safely, set up first thing in main().
//
// - A standard stream that was closed at start is held by a descriptor that
//   fails every write: no file opened later can take its number and receive
//   what was meant for standard output, and writing to a closed standard
//   output is an error rather than a success.
// - A reader that goes away makes a write fail with EPIPE, and a file grown
//   past the process's size limit (ulimit -f) makes it fail with EFBIG: both
//   are reported like any other write error instead of ending the process
//   without a word (and, for the second, leaving its temporary behind).
// - SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the named temporaries held
//   below, then end the process as the signal asks. The handler only walks a
//   static array and calls unlink(), both safe inside a signal handler.
//   Outputs prefer temporaries that have no name until they are complete (see
//   outputfiles.h), so that even SIGKILL leaves nothing; the names held here
//   are the fallback's and the moment before a rename.
#include <QByteArray>
#include <csignal>

namespace r11::tools {

void guardProcess();

// Held while a temporary gets its name and then its slot, so that no signal
// ends the process between the two: the handled signals wait in this thread,
// and a handler that runs in another thread waits for the slot. Once a
// handler has begun, the thread stops here for the process to end.
class TemporaryNaming {
public:
    TemporaryNaming();
    ~TemporaryNaming();
    TemporaryNaming(const TemporaryNaming &) = delete;
    TemporaryNaming &operator=(const TemporaryNaming &) = delete;

private:
    sigset_t saved_;
};

// Keeps a temporary's name for removal on a signal; returns its slot.
// Throws r11::Error when the name is too long or too many are held.
int holdTemporary(const QByteArray &path);
// Forgets the slot, once the temporary is renamed into place or removed.
void releaseTemporary(int slot);

} // namespace r11::tools

#pragma once
// The process-wide part of writing files safely, set up first thing in main().
//
// - A standard stream that was closed at start is held by a descriptor that
//   fails every write: no file opened later can take its number and receive
//   what was meant for standard output, and writing to a closed standard
//   output is an error rather than a success.
// - A reader that goes away makes a write fail with EPIPE (reported like any
//   other write error) instead of ending the process without a word.
// - SIGINT, SIGTERM and SIGHUP remove the temporary files held below, then
//   end the process as the signal asks. The handler only walks a static array
//   and calls unlink(), both safe inside a signal handler.
#include <QByteArray>

namespace r11::tools {

void guardProcess();

// Keeps a temporary's name for removal on a signal; returns its slot.
// Throws r11::Error when the name is too long or too many are held.
int holdTemporary(const QByteArray &path);
// Forgets the slot, once the temporary is renamed into place or removed.
void releaseTemporary(int slot);

} // namespace r11::tools

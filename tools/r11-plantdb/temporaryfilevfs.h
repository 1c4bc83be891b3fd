#pragma once
// SQLite's file system layer, changed in two ways for writing the tool's
// temporary (common/temporaryfile.h):
// - SQLite resolves every symbolic link of a file's name and then opens it
//   with O_NOFOLLOW, so /proc/self/fd/N, the one name of a temporary that has
//   none of its own, would become "/folder/#123 (deleted)" (a new, empty
//   file) or fail. Such a name is kept and opened as given, which the kernel
//   follows to the very file; every other name is resolved as before.
// - SQLite reports a write that failed as "database or disk is full" or "disk
//   I/O error", in English and without the cause; the errno of the last
//   write that failed is kept for the tool's own message.

namespace r11::tools {

// The layer's name for sqlite3_open_v2(); registered on first use (nullptr
// when SQLite refused it, which makes the open fail).
const char *temporaryFileVfs();

// The errno of the last write by SQLite that failed; 0 when none did.
int lastWriteFailure();

} // namespace r11::tools

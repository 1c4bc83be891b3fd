#pragma once
// The plug-in's life: what happens at load and unload, and the three exports
// DBSyncXE, SetEmpresa and LibExit as the library runs them. The C-linkage
// export layer (exports.cpp) only calls these through atExportBoundary.
#include <functional>

namespace r11::frame {

// At load: the library's format settings, the embedded database dialect,
// sessionModule (owned by the application object when there is one) and,
// when an application object exists already, the search dialog. Touches no
// database.
void onLoad();

// At unload (or at the process's end, see fileReleaseAtExit): report windows still
// open, whatever LibExit left, the report engine's fonts and the library's
// own application object. Runs its work once; a second call finds nothing.
void onUnload();

// Connects with the host's 8-bit parameter text (see parametertext.h),
// creating the application object first when the process has none.
void DBSyncXE(const char *parameters);

// Makes empresa the company of the live session. A code that is not a
// finite number is refused.
void SetEmpresa(double empresa);

// Throws r11::Error when DBSyncXE has not stored the host's parameters yet
// (or LibExit has released them): the calls that need the session say so
// rather than failing on an empty server name.
void requireDBSyncXE();

// Destroys the search dialog, then sessionModule (closing the connection),
// and files the release of what the library still holds in Qt (windows left
// open, its own application object) for the unload or the process's end,
// whichever comes first.
void LibExit();

// Files onUnload to run at the unload or the process's end, whichever comes
// first, before every Qt global object made so far. DBSyncXE, the report
// export and LibExit file it on their way out, so that a host that never
// calls LibExit or never unloads still has the library's Qt state (the
// connection, windows, its own application object) released while Qt can.
void fileReleaseAtExit();

// Runs work for the export exportName: any failure leaves as r11ph::Error
// (see r11ph.h) carrying the message. The library's r11::Error passes as it
// is (the database's words in it were checked where they came in); a foreign
// message in which a password stands, other than inside the server, file or
// user it names, is replaced whole by one that says which export failed.
void atExportBoundary(const std::function<void()> &work, const char *exportName);

} // namespace r11::frame

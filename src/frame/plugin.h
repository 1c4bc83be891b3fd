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

// At unload: report windows still open, whatever LibExit left, and the
// library's own application object.
void onUnload();

// Connects with the host's 8-bit parameter text (see parametertext.h),
// creating the application object first when the process has none.
void DBSyncXE(const char *parameters);

// Makes empresa the company of the live session.
void SetEmpresa(double empresa);

// Destroys the search dialog, then sessionModule (closing the connection).
void LibExit();

// Runs work for an export: any failure leaves as r11ph::Error (see r11ph.h)
// carrying the message, without the connection's password in it.
void atExportBoundary(const std::function<void()> &work);

} // namespace r11::frame

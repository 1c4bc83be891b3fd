// Loads the plant database's routines into the sqlite3 command-line tool
// (".load r11plantdbcli"), so that it can run the rewritten report query.
// No login and no authorizer: the tool reads the file directly anyway.
#include "plantdb/session.h"

#include <QtGlobal>
#include <sqlite3.h>

extern "C" Q_DECL_EXPORT int sqlite3_r11plantdbcli_init(sqlite3 *db, char **error, const void *)
{
    auto state = std::make_shared<r11::plantdb::SessionState>();
    state->enforce = false;
    state->roleEnabled = true;
    state->nlsSet = true;
    state->user = qEnvironmentVariableIsSet("R11_BENCH_USER") ? qEnvironmentVariable("R11_BENCH_USER").toUpper()
                                                              : QStringLiteral("DEMO");
    try {
        r11::plantdb::prepareSession(db, state);
        // The tool closes with sqlite3_close, which refuses while routine bodies stay prepared:
        // the script ends with "SELECT R11_RELEASE();".
        auto *keep = new std::shared_ptr<r11::plantdb::SessionState>(state);
        sqlite3_create_function_v2(
            db, "R11_RELEASE", 0, SQLITE_UTF8, keep,
            [](sqlite3_context *ctx, int, sqlite3_value **) {
                (*static_cast<std::shared_ptr<r11::plantdb::SessionState> *>(sqlite3_user_data(ctx)))->finalize();
                sqlite3_result_null(ctx);
            },
            nullptr, nullptr, [](void *p) { delete static_cast<std::shared_ptr<r11::plantdb::SessionState> *>(p); });
    } catch (const std::exception &e) {
        *error = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

#pragma once
// The server functions behind a session's own lists (the catalog's
// temporary tables): each list is a JSON array in a setting of the session
// (r11.lista_<list>), which a read-only standby keeps as the primary does.
// The rewriter calls them in place of the table (sql/sessionlists.h).
#include <QString>

namespace r11::plantserver {

// The functions' DDL, with r11.r11_open_session(), which empties the lists.
QString sessionListFunctions();

} // namespace r11::plantserver

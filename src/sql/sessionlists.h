#pragma once
// The server keeps a session's own lists (the catalog's temporary tables,
// TALVEX.CLAUSULA_IN) in the session's memory, not in a table: a read-only
// standby takes no table, not even a temporary one. Reading such a list is
// calling its rows function, R11.<LIST>(); a change of it is one call that
// rewrites the list: INSERT ... VALUES becomes R11.<LIST>_INSERIR(column =>
// value, ...), DELETE becomes R11.<LIST>_EXCLUIR(the positions of the rows
// it would delete). The server's functions are made from the same catalog.
#include "catalog.h"
#include "sqltree.h"

namespace r11::sql {

// The name of a list's function on the server, without its schema: the
// table's name after its schema ("CLAUSULA_IN"), and the suffix ("_INSERIR").
QString sessionListFunction(const CatalogTable &table, const char *suffix = "");

// Turns a change of a session list into a call; leaves every other
// statement as it is. Throws r11::DatabaseError for a change the server's
// lists do not take (UPDATE, INSERT ... SELECT).
void sessionListChanges(SqlSeq &seq, const Catalog &catalog);

} // namespace r11::sql

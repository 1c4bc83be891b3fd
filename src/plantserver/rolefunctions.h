#pragma once
// The server functions behind the role TALVEX_USER: the mark of an enabled
// role in a transaction, the challenge and the proof that enable it, the
// token that enables it again in each later transaction of the session, and
// the refusal that a view gives without it.
#include <QString>

namespace r11::plantserver {

// What every function that runs with its owner's rights is given: the
// catalog first, the plant's functions, and the session's temporary objects
// last, so that no object a user makes is taken for one of the server's.
inline constexpr const char *kFixedPath = "SET search_path = pg_catalog, r11, pg_temp";

// After this many wrong proofs in a row, each further try of the same login
// waits longer (doubling, up to kLongestWaitSeconds) before it is checked.
inline constexpr int kFreeProofs = 3;
inline constexpr int kLongestWaitSeconds = 30;
// A standby cannot count: each wrong proof there waits this long.
inline constexpr int kStandbyWaitSeconds = 5;

// What the server says when a session's later transaction reaches another
// server connection than its proof did (a pooler in transaction mode).
extern const char *const kMovedSession;

// The functions' DDL; `crypto` is the quoted schema of pgcrypto.
QString roleFunctions(const QString &crypto);

// The sequence that counts a login's wrong proofs (a sequence, because a
// count in a table would be undone with the transaction that failed).
QString failureCounter(const QString &login);

} // namespace r11::plantserver

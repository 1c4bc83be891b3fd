#pragma once
// The server functions behind the role TALVEX_USER: the marker of an enabled
// role in the session, the challenge and the proof that enable it, and the
// refusal that a view gives without it.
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

// The functions' DDL; `crypto` is the quoted schema of pgcrypto.
QString roleFunctions(const QString &crypto);

// The sequence that counts a login's wrong proofs (a sequence, because a
// count in a table would be undone with the transaction that failed).
QString failureCounter(const QString &login);

} // namespace r11::plantserver

#pragma once
// Whether a session reaches the server through a pooler in transaction mode,
// which hands the server connection to other clients between transactions:
// the session's settings and prepared statements would then be left on a
// connection that others use, and its later statements would miss them.
namespace r11::plantserver {

class ServerLink;

// How long the second client of the probe may wait for a server connection
// (a full pool makes it wait); past it the probe says nothing.
inline constexpr int kProbeWaitMs = 3000;

// Behind a pooler, the server process the session runs on is not the one
// the client library was told of at login (that is the pooler's). Then a
// second client takes a transaction: a pooler in transaction mode gives it
// the server connection this session just let go of, and this session's next
// statement runs on another one; in session mode it stays where it was.
bool movesBetweenTransactions(ServerLink &link);

} // namespace r11::plantserver

#pragma once
// The role password proven to the server, never sent: the server keeps a
// verifier (salt, iteration count and the hash of a key derived from the
// password) that the owner's tools compute here, and a session proves that it
// knows the password by answering a one-time challenge of the server with a
// proof, as SCRAM does. A log, a statement view or a false server that sees
// the verifier or one exchange can neither replay it in another session nor
// guess the password more cheaply than by the iterated derivation.
#include <QByteArray>
#include <QString>

namespace r11::plantserver {

struct RoleVerifier {
    QByteArray salt;
    int iterations = 0;
    QByteArray storedKey; // SHA-256 of the client key

    // A new verifier of the password, with a fresh random salt.
    static RoleVerifier make(const QString &password);
};

// What the server sent for one proof.
struct RoleChallenge {
    QByteArray salt;
    int iterations = 0;
    QByteArray nonce;
};

// The proof of the password for one challenge: the client key masked by the
// signature of the challenge under the stored key. Throws r11::DatabaseError
// for a challenge whose iteration count is outside the bounds of a stored
// password (a server that asks for too few would make the proof cheap to
// guess from; too many, a login that never ends).
QByteArray roleProof(const QString &password, const RoleChallenge &challenge);

} // namespace r11::plantserver

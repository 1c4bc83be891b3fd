#pragma once
// Stored passwords: PBKDF2 with HMAC-SHA-256 over the UTF-8 password, a
// random 16-byte salt per password, and the iteration count kept with it.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace r11::plantdb {

struct PasswordHash {
    static constexpr int kIterations = 60000;
    // A stored count outside these bounds is damage, not a setting: below, the
    // hash protects nothing; above, one login would keep the processor busy
    // for seconds (2^31 iterations: hours).
    static constexpr int kMinIterations = 1000;
    static constexpr int kMaxIterations = 1'000'000;
    static constexpr int kKeyLength = 32;
    static constexpr int kMinSaltLength = 8;
    static constexpr int kMaxSaltLength = 64;

    QByteArray salt;
    qint64 iterations = kIterations;
    QByteArray key;

    // Throws r11::DatabaseError for an iteration count outside the bounds.
    static PasswordHash make(const QString &password, int iterations = kIterations);
    // The count, salt and key are of the sizes above.
    bool isWellFormed() const;
    bool matches(const QString &password) const; // compares in constant time; false when not well formed

    // A hash no password matches, of the default strength: checking a
    // password against it costs what checking a stored one costs, so that a
    // login for a name that is no user takes as long as one for a user.
    static const PasswordHash &decoy();

    static QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length);

    // Every derivation so far in this process, counted: how a test sees
    // that two paths did the same work without timing them.
    struct Tally {
        quint64 derivations = 0;
        quint64 iterations = 0;
    };
    static Tally tally();
};

} // namespace r11::plantdb

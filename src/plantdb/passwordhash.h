#pragma once
// Stored passwords: PBKDF2 with HMAC-SHA-256 over the UTF-8 password, a
// random 16-byte salt per password, and the iteration count kept with it.
#include <QByteArray>
#include <QString>

namespace r11::plantdb {

struct PasswordHash {
    static constexpr int kIterations = 60000;
    static constexpr int kKeyLength = 32;

    QByteArray salt;
    int iterations = kIterations;
    QByteArray key;

    static PasswordHash make(const QString &password, int iterations = kIterations);
    bool matches(const QString &password) const; // compares in constant time

    static QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length);
};

} // namespace r11::plantdb

#include "passwordhash.h"

#include "base/errors.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace r11::plantdb {

QByteArray PasswordHash::pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray out;
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray counter(4, '\0');
        counter[0] = char(block >> 24);
        counter[1] = char(block >> 16);
        counter[2] = char(block >> 8);
        counter[3] = char(block);
        mac.reset();
        mac.addData(salt);
        mac.addData(counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (int k = 0; k < t.size(); ++k)
                t[k] = char(t[k] ^ u[k]);
        }
        out += t;
    }
    return out.left(length);
}

PasswordHash PasswordHash::make(const QString &password, int iterations)
{
    if (iterations < kMinIterations || iterations > kMaxIterations)
        throw DatabaseError(QStringLiteral("Número de iterações da senha fora do intervalo aceito (de %1 a %2).")
                                .arg(kMinIterations)
                                .arg(kMaxIterations));
    PasswordHash h;
    h.salt.resize(16);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(h.salt.data()),
                                         reinterpret_cast<quint32 *>(h.salt.data() + h.salt.size()));
    h.iterations = iterations;
    h.key = pbkdf2(password.toUtf8(), h.salt, iterations, kKeyLength);
    return h;
}

bool PasswordHash::isWellFormed() const
{
    return iterations >= kMinIterations && iterations <= kMaxIterations && key.size() == kKeyLength
        && salt.size() >= kMinSaltLength && salt.size() <= kMaxSaltLength;
}

bool PasswordHash::matches(const QString &password) const
{
    if (!isWellFormed())
        return false;
    const QByteArray candidate = pbkdf2(password.toUtf8(), salt, int(iterations), kKeyLength);
    unsigned char diff = 0;
    for (int i = 0; i < kKeyLength; ++i)
        diff |= static_cast<unsigned char>(candidate[i] ^ key[i]);
    return diff == 0;
}

} // namespace r11::plantdb

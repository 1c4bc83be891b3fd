#include "passwordhash.h"

#include "base/errors.h"

#include <QRandomGenerator>
#include <atomic>
#include <openssl/evp.h>

namespace r11::plantdb {

namespace {

std::atomic<quint64> derivations {0};
std::atomic<quint64> derivedIterations {0};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(bytes.data()), reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return bytes;
}

} // namespace

QByteArray PasswordHash::pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    // Every login pays the rounds twice (the user, then the role): the crypto
    // library keeps the HMAC pads' state between rounds and uses the CPU's
    // SHA instructions where it has them, several times faster than hashing
    // the pads again on every round.
    ++derivations;
    derivedIterations += quint64(qMax(iterations, 0));
    QByteArray out(length, Qt::Uninitialized);
    if (iterations < 1 || length < 1
        || PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
               reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations, EVP_sha256(),
               length, reinterpret_cast<unsigned char *>(out.data()))
            != 1)
        throw Error(QStringLiteral("Não foi possível calcular o resumo da senha."));
    return out;
}

PasswordHash PasswordHash::make(const QString &password, int iterations)
{
    if (iterations < kMinIterations || iterations > kMaxIterations)
        throw DatabaseError(QStringLiteral("Número de iterações da senha fora do intervalo aceito (de %1 a %2).")
                                .arg(kMinIterations)
                                .arg(kMaxIterations));
    PasswordHash h;
    h.salt = randomBytes(16);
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

const PasswordHash &PasswordHash::decoy()
{
    // A random key: the chance that some password derives it is that of a collision of SHA-256.
    static const PasswordHash hash = [] {
        PasswordHash h;
        h.salt = randomBytes(16);
        h.iterations = kIterations;
        h.key = randomBytes(kKeyLength);
        return h;
    }();
    return hash;
}

PasswordHash::Tally PasswordHash::tally()
{
    return {derivations.load(), derivedIterations.load()};
}

} // namespace r11::plantdb

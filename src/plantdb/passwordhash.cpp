#include "passwordhash.h"

#include "base/errors.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <atomic>
#include <cstring>
// The SHA-256 compression itself (SHA256_Transform) is what PBKDF2's rounds
// need; OpenSSL 3 keeps it, marked deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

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

constexpr int kSha256Bytes = 32;
constexpr int kSha256Block = 64;

// HMAC-SHA-256 under one key, for PBKDF2's rounds. Every login pays 60,000
// rounds twice (the user, then the role). The pads' hash states are kept, and
// a round's message (the previous round's 32 bytes) always fills exactly one
// padded block: each hash of a round is one compression, with no
// allocation, copy of a context object or padding logic in between. The
// crypto library's own PBKDF2 spends more than half its time on those; the
// strength (rounds, result) is the same.
class Hmac {
public:
    explicit Hmac(const QByteArray &key)
    {
        unsigned char k[kSha256Block] = {};
        if (key.size() > kSha256Block)
            SHA256(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()), k);
        else
            memcpy(k, key.constData(), size_t(key.size()));
        unsigned char pad[kSha256Block];
        for (int i = 0; i < kSha256Block; ++i)
            pad[i] = k[i] ^ 0x36;
        SHA256_Init(&inner_);
        SHA256_Update(&inner_, pad, sizeof pad);
        for (int i = 0; i < kSha256Block; ++i)
            pad[i] = k[i] ^ 0x5c;
        SHA256_Init(&outer_);
        SHA256_Update(&outer_, pad, sizeof pad);
        OPENSSL_cleanse(k, sizeof k);
        OPENSSL_cleanse(pad, sizeof pad);
        // One block after the pad: 32 bytes, the end mark, and the length
        // in bits of pad and message (768), big-endian.
        block_[kSha256Bytes] = 0x80;
        block_[kSha256Block - 2] = 0x03;
    }
    ~Hmac()
    {
        OPENSSL_cleanse(&inner_, sizeof inner_);
        OPENSSL_cleanse(&outer_, sizeof outer_);
        OPENSSL_cleanse(block_, sizeof block_);
    }
    Hmac(const Hmac &) = delete;
    Hmac &operator=(const Hmac &) = delete;

    // The first round, HMAC of salt || counter (a salt of any length): its
    // result starts the sum and the next round's block.
    void first(const QByteArray &salt, quint32 counter, quint32 sum[8])
    {
        uchar bigEndianCounter[4];
        qToBigEndian(counter, bigEndianCounter);
        SHA256_CTX c = inner_;
        SHA256_Update(&c, salt.constData(), size_t(salt.size()));
        SHA256_Update(&c, bigEndianCounter, sizeof bigEndianCounter);
        SHA256_Final(block_, &c);
        c = outer_;
        SHA256_Update(&c, block_, kSha256Bytes);
        SHA256_Final(block_, &c);
        for (int i = 0; i < 8; ++i)
            sum[i] = c.h[i];
    }

    // One more round, HMAC of the last round's result, added to the sum.
    void next(quint32 sum[8])
    {
        SHA256_CTX c = inner_;
        SHA256_Transform(&c, block_);
        storeState(c);
        c = outer_;
        SHA256_Transform(&c, block_);
        storeState(c);
        for (int i = 0; i < 8; ++i)
            sum[i] ^= c.h[i];
    }

private:
    // The hash's state words, big-endian: the hash, and the next block's message.
    void storeState(const SHA256_CTX &c)
    {
        for (int i = 0; i < 8; ++i)
            qToBigEndian(quint32(c.h[i]), block_ + 4 * i);
    }

    SHA256_CTX inner_;
    SHA256_CTX outer_;
    uchar block_[kSha256Block] = {};
};

} // namespace

QByteArray PasswordHash::pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    ++derivations;
    derivedIterations += quint64(qMax(iterations, 0));
    if (iterations < 1 || length < 1)
        throw Error(QStringLiteral("Não foi possível calcular o resumo da senha."));
    QByteArray out(length, Qt::Uninitialized);
    Hmac hmac(password);
    for (quint32 block = 1; qsizetype(block - 1) * kSha256Bytes < length; ++block) {
        quint32 sum[8];
        hmac.first(salt, block, sum);
        for (int i = 1; i < iterations; ++i)
            hmac.next(sum);
        uchar bytes[kSha256Bytes];
        for (int i = 0; i < 8; ++i)
            qToBigEndian(sum[i], bytes + 4 * i);
        const qsizetype at = qsizetype(block - 1) * kSha256Bytes;
        memcpy(out.data() + at, bytes, size_t(qMin<qsizetype>(kSha256Bytes, length - at)));
    }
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

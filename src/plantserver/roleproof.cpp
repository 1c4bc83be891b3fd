/*
 * Derives the role's verifier and answers the server's challenges. Both paths start at clientKey:
 * make stores only the hash of that key, while roleProof masks the key with a signature made from
 * the hash and the nonce. The labels, the hash and the hex form of the nonce must match those in
 * r11_set_role, or every proof is refused.
 */
#include "roleproof.h"

#include "base/errors.h"
#include "plantdb/passwordhash.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace r11::plantserver {

namespace {

using plantdb::PasswordHash;

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray clientKey(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray salted = PasswordHash::pbkdf2(password.toUtf8(), salt, iterations, PasswordHash::kKeyLength);
    return hmac(salted, QByteArrayLiteral("Client Key"));
}

} // namespace

RoleVerifier RoleVerifier::make(const QString &password)
{
    RoleVerifier v;
    v.salt.resize(16);
    // The generator fills whole 32-bit words, so the salt's size must be a multiple of four; 16
    // bytes are four words.
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(v.salt.data()), reinterpret_cast<quint32 *>(v.salt.data() + v.salt.size()));
    v.iterations = PasswordHash::kIterations;
    v.storedKey = QCryptographicHash::hash(clientKey(password, v.salt, v.iterations), QCryptographicHash::Sha256);
    return v;
}

QByteArray roleProof(const QString &password, const RoleChallenge &challenge)
{
    // Tested before the derivation, whose cost grows with the iteration count the server chose.
    if (challenge.iterations < PasswordHash::kMinIterations || challenge.iterations > PasswordHash::kMaxIterations
        || challenge.salt.size() < PasswordHash::kMinSaltLength || challenge.salt.size() > PasswordHash::kMaxSaltLength
        || challenge.nonce.isEmpty())
        throw DatabaseError(QStringLiteral("O servidor pediu a senha do papel de um modo que este programa não "
                                           "aceita; o papel não foi habilitado."));
    const QByteArray key = clientKey(password, challenge.salt, challenge.iterations);
    const QByteArray stored = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    // The server signs the nonce as the lower-case hex text it sent, hence toHex and not the raw
    // bytes.
    const QByteArray signature = hmac(stored, QByteArrayLiteral("r11-role:") + challenge.nonce.toHex());
    QByteArray proof = key;
    // Key and signature are both 32 bytes of HMAC-SHA-256, so the index fits both. The server
    // repeats the XOR with its own signature, gets the key back and compares its hash with the
    // stored one.
    for (qsizetype i = 0; i < proof.size(); ++i)
        proof[i] = char(proof.at(i) ^ signature.at(i));
    return proof;
}

} // namespace r11::plantserver

#pragma once
// Messages that may echo a secret. A message in which a secret stands is never
// shown in part: masking the secret inside it would still give away its length
// and, for a short secret, take letters out of ordinary words. The whole message
// gives way to a fixed one that says what failed.
#include <QString>
#include <QStringList>

namespace r11 {

// message itself when none of the (non-empty) secrets stands in it, letter case
// aside; otherwise instead. An occurrence lying wholly inside one of the named
// texts (what the message may name and its reader knows anyway: the server,
// the database file, the user) does not count: a file demo2.db gives nothing
// of a password "demo" away. A named text that is itself a secret names nothing.
QString withoutSecrets(
    const QString &message, const QStringList &secrets, const QString &instead, const QStringList &named = {});

// A secret given as bytes (an environment variable, a typed line, a file),
// as the text it is. Bytes that are no UTF-8 are refused, naming where they
// came from: a decoder that put U+FFFD in their place would make every
// invalid byte the same, and another secret match this one.
QString secretText(const QByteArray &bytes, const QString &source);
// Likewise for bytes in the character set codeset (eightbittext.h): bytes
// that are no character there are refused.
QString secretText(const QByteArray &bytes, const QString &source, const QByteArray &codeset);

} // namespace r11

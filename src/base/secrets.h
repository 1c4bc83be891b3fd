#pragma once
// Messages that may echo a secret. A message in which a secret stands is never
// shown in part: masking the secret inside it would still give away its length
// and, for a short secret, take letters out of ordinary words. The whole message
// gives way to a fixed one that says what failed.
#include <QString>
#include <QStringList>

namespace r11 {

// message itself when none of the (non-empty) secrets occurs in it, letter case
// aside; otherwise instead.
QString withoutSecrets(const QString &message, const QStringList &secrets, const QString &instead);

} // namespace r11

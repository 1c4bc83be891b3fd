/*
 * Decides whether a message may be shown beside a set of secrets, and turns a secret's bytes into
 * text. withoutSecrets() first collects the spans of the named texts, then checks each secret's
 * occurrences against them; the first one exposed replaces the whole message. Both secretText()
 * overloads throw on bytes they cannot decode, and their error names the source, not the content.
 */
#include "secrets.h"

#include "eightbittext.h"
#include "errors.h"

#include <QStringDecoder>
#include <algorithm>
#include <utility>
#include <vector>

namespace r11 {

namespace {

using Span = std::pair<qsizetype, qsizetype>; // [first, last)

// Where the named texts stand in message; a named text equal to a secret is left out.
std::vector<Span> namedSpans(const QString &message, const QStringList &named, const QStringList &secrets)
{
    std::vector<Span> spans;
    for (const QString &text : named) {
        // An empty text would be found at every position and add spans that cover nothing.
        if (text.isEmpty() || secrets.contains(text, Qt::CaseInsensitive))
            continue;
        for (qsizetype at = message.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
             at = message.indexOf(text, at + 1, Qt::CaseInsensitive))
            spans.emplace_back(at, at + text.size());
    }
    return spans;
}

bool standsIn(const QString &message, const QString &secret, const std::vector<Span> &named)
{
    // Every occurrence, overlapping ones too: one outside the named texts is enough.
    for (qsizetype at = message.indexOf(secret, 0, Qt::CaseInsensitive); at >= 0;
         at = message.indexOf(secret, at + 1, Qt::CaseInsensitive)) {
        // With secret "demo" and named text "demo2.db", the message "demo2.db: demo" has the span
        // [0, 8): the occurrence [0, 4) lies inside it, but [10, 14) does not, so the secret
        // stands in the message. An occurrence only partly covered by a span counts as exposed.
        const qsizetype end = at + secret.size();
        const bool inside
            = std::any_of(named.begin(), named.end(), [&](const Span &s) { return s.first <= at && end <= s.second; });
        if (!inside)
            return true;
    }
    return false;
}

} // namespace

QString withoutSecrets(
    const QString &message, const QStringList &secrets, const QString &instead, const QStringList &named)
{
    const std::vector<Span> spans = namedSpans(message, named, secrets);
    // An empty secret is skipped because it would be found in every message.
    for (const QString &secret : secrets)
        if (!secret.isEmpty() && standsIn(message, secret, spans))
            return instead;
    return message;
}

QString secretText(const QByteArray &bytes, const QString &source)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of holding it
    // for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when its result becomes a QString, so hasError() means something
    // only after this line.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw Error(QStringLiteral("%1 tem bytes que não são texto UTF-8; escreva-a de novo num terminal em UTF-8 "
                                   "(nada foi conferido com ela).")
                        .arg(source));
    return text;
}

QString secretText(const QByteArray &bytes, const QString &source, const QByteArray &codeset)
{
    EightBitText decoded = decodeEightBit(bytes, codeset);
    if (!decoded.exact)
        throw Error(QStringLiteral("%1 tem bytes que não são caracteres em %2, a codificação do sistema (LC_ALL, "
                                   "LC_CTYPE, LANG); nada foi conferido com ela.")
                        .arg(source, QString::fromLatin1(codeset)));
    return std::move(decoded.text);
}

} // namespace r11

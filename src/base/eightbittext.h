#pragma once
// Text a C program hands over as 8-bit characters "in the system's code page":
// on Linux, in the character set of the locale its environment names (LC_ALL,
// LC_CTYPE, LANG). Qt 6 reads every 8-bit text as UTF-8 whatever the locale
// says, so a Latin-1 "ã" would come out as U+FFFD; here iconv reads it in the
// locale's own character set.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace r11 {

// The character set of the environment's locale, as iconv names it
// ("UTF-8", "ISO-8859-1"), found without touching the process's locale (it
// is the host's). An environment that names none, or one not installed, runs
// in the C locale, which says nothing of bytes beyond ASCII: UTF-8 then, as
// Qt and the file names of the rest of the system read them.
QByteArray environmentCodeset();

struct EightBitText {
    QString text;
    bool exact = true; // every byte was a character of the character set
};

// The bytes in codeset as text. A byte that is no character there becomes
// \xHH, as the tools' messages show such bytes, so that it stays visible
// and two different bytes never read alike.
EightBitText decodeEightBit(QByteArrayView bytes, const QByteArray &codeset);

// The text as bytes in codeset (a file name for the system); nothing when a
// character has no bytes there.
std::optional<QByteArray> encodeEightBit(const QString &text, const QByteArray &codeset);

} // namespace r11

#pragma once
// The host's parameter text of DBSyncXE: "name=value" lines. Lines end at
// CR LF, a lone LF or a lone CR, and a last line without an end counts. The
// name is everything before the first "=", the value everything after it;
// nothing is trimmed. Names match without regard to case, the first matching
// line wins, and a line without "=" never matches.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace r11::frame {

class ParameterText {
public:
    // The longest text taken, in bytes, without its terminating zero. Four short
    // lines need far less; r11-host refuses a larger parameters file alike.
    static constexpr qsizetype kLimit = 64 * 1024;

    explicit ParameterText(const QString &text);
    // The 8-bit text as the host passes it, in the system's 8-bit encoding (the
    // character set of the environment's locale); null reads as empty. A text
    // longer than kLimit is refused (r11::Error) unread.
    static ParameterText fromLocal8Bit(const char *text);
    // Likewise in the character set codeset. A byte that is no character
    // there reads as \xHH in value().
    static ParameterText fromEightBit(const char *text, const QByteArray &codeset);

    // The value of the first line named name, empty when no line is.
    QString value(const QString &name) const;
    // The same value when it is a secret: refused (r11::Error, naming it as
    // source) when its bytes are not all characters, for a password with
    // bytes shown as \xHH would be another password.
    QString secret(const QString &name, const QString &source) const;
    // The name as written of the first line whose name is name only once the
    // blanks around it are cut (" SERVER NAME"): such a line does not count,
    // and the host should hear why. Null when there is none.
    QString nameWithBlanks(const QString &name) const;
    const QStringList &lines() const { return lines_; }

private:
    ParameterText() = default;
    void split(const QString &text);
    qsizetype lineOf(const QString &name) const; // -1: none

    QStringList lines_;
    // Set when read from bytes: each line's bytes, and their character set.
    QByteArrayList bytes_;
    QByteArray codeset_;
};

} // namespace r11::frame

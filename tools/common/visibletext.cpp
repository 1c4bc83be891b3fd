/*
 * Makes text and raw bytes fit to show on one line. Text is escaped one UTF-16 unit at a time, by
 * Unicode category; bytes are first split into well-formed UTF-8 runs, which take the same path as
 * text, and stray bytes, which are written in hex. The same sequence check decides both what a
 * name shows as text and whether bytes count as UTF-8.
 */
#include "visibletext.h"

#include "outputdevice.h"

#include <unistd.h>

namespace r11::tools {

namespace {

bool needsEscape(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format: // among them the bidirectional overrides that reorder what is shown
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

QString hex(uint value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString escape(char16_t c)
{
    switch (c) {
    case u'\t': return QStringLiteral("\\t");
    case u'\n': return QStringLiteral("\\n");
    case u'\r': return QStringLiteral("\\r");
    default: return c < 0x80 ? QStringLiteral("\\x") + hex(c, 2) : QStringLiteral("\\u") + hex(c, 4);
    }
}

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
qsizetype sequenceLength(const QByteArray &bytes, qsizetype at)
{
    // Past the end it reads as 0, which no continuation range accepts.
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const unsigned b0 = byte(at);
    if (b0 < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so the range starts at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0; // no overlong forms
        if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F; // nothing beyond U+10FFFF
    } else
        return 0;
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

} // namespace

QString visibleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // A character beyond U+FFFF comes as two surrogates; their category is not escaped, so the
    // pair stays whole.
    for (const QChar c : text)
        out += needsEscape(c) ? escape(c.unicode()) : QString(c);
    return out;
}

bool isUtf8(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = sequenceLength(bytes, i);
        // NUL is a valid one-byte sequence but is refused here all the same.
        if (n == 0 || (n == 1 && bytes[i] == '\0'))
            return false;
        i += n;
    }
    return true;
}

QString visibleName(const QByteArray &bytes)
{
    QString out;
    qsizetype begin = 0;
    auto flush = [&](qsizetype end) { out += visibleText(QString::fromUtf8(bytes.constData() + begin, end - begin)); };
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = sequenceLength(bytes, i);
        if (n > 0) {
            i += n;
            continue;
        }
        // For the bytes 'a', FF, 'b': this writes "a", the next line \xFF, `begin` moves to 2 and
        // the flush after the loop writes "b".
        flush(i);
        out += QStringLiteral("\\x") + hex(static_cast<unsigned char>(bytes[i]), 2);
        begin = ++i;
    }
    flush(bytes.size());
    return out;
}

void printFailure(const char *program, const QString &message)
{
    const QByteArray line = QByteArray(program) + ": " + visibleText(message).toUtf8() + '\n';
    // A failure to say that something failed has nowhere left to go.
    static_cast<void>(writeAll(STDERR_FILENO, line.constData(), line.size()));
}

} // namespace r11::tools

#include "eightbittext.h"

#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace r11 {

namespace {

const QByteArray kUtf8 = QByteArrayLiteral("UTF-8");

// One iconv conversion, closed when it goes.
class Converter {
public:
    Converter(const QByteArray &to, const QByteArray &from) : cd_(iconv_open(to.constData(), from.constData())) {}
    ~Converter()
    {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool valid() const { return cd_ != iconv_t(-1); }

    // Converts from in, appending to out; stops at a sequence it cannot
    // convert (false, in left at it) or at the end (true).
    bool convert(const char *&in, size_t &left, QByteArray &out)
    {
        char buffer[1024];
        while (left > 0) {
            char *at = buffer;
            size_t room = sizeof buffer;
            const size_t done = iconv(cd_, const_cast<char **>(&in), &left, &at, &room);
            out.append(buffer, at - buffer);
            if (done == size_t(-1) && errno != E2BIG)
                return false;
        }
        char *at = buffer;
        size_t room = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &at, &room); // a stateful character set's closing bytes
        out.append(buffer, at - buffer);
        return true;
    }

private:
    iconv_t cd_;
};

} // namespace

QByteArray environmentCodeset()
{
    // A locale object of our own: setlocale() would change the host's for every thread.
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    if (!locale)
        return kUtf8;
    const QByteArray codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968")
        return kUtf8;
    return codeset;
}

EightBitText decodeEightBit(QByteArrayView bytes, const QByteArray &codeset)
{
    Converter converter(kUtf8, codeset);
    if (!converter.valid()) // a character set this system's iconv lacks
        return decodeEightBit(bytes, kUtf8);
    EightBitText result;
    QByteArray utf8;
    const char *in = bytes.data();
    size_t left = size_t(bytes.size());
    while (!converter.convert(in, left, utf8)) {
        result.exact = false;
        result.text += QString::fromUtf8(utf8) + QStringLiteral("\\x")
            + QString::number(uchar(*in), 16).toUpper().rightJustified(2, u'0');
        utf8.clear();
        ++in;
        --left;
    }
    result.text += QString::fromUtf8(utf8);
    return result;
}

std::optional<QByteArray> encodeEightBit(const QString &text, const QByteArray &codeset)
{
    Converter converter(codeset, kUtf8);
    if (!converter.valid())
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    const char *in = utf8.constData();
    size_t left = size_t(utf8.size());
    QByteArray out;
    if (!converter.convert(in, left, out))
        return std::nullopt;
    return out;
}

} // namespace r11

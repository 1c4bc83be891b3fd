/*
 * Turns numbers into the ASCII text a PDF needs and appends it to the object's growing buffer.
 * Integers and rounded decimals are built backwards in a stack array, since division yields the
 * lowest digit first, then appended in one piece; hex digits go straight into reserved buffer
 * space. Only the real form ends in a blank, so after the others the caller writes any separator.
 */
#include "pdfbytes.h"

#include <cmath>
#include <limits>

namespace r11::pdf {

PdfBytes &PdfBytes::integer(qint64 value)
{
    char buf[24];
    char *end = buf + sizeof buf;
    char *p = end;
    const bool negative = value < 0;
    quint64 v = negative ? quint64(-value) : quint64(value);
    // Runs at least once, so that zero still gives a digit.
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    return *this << QByteArrayView(p, end - p);
}

PdfBytes &PdfBytes::real(double value)
{
    // Nine digits after the integer part's first one, cut: the integer's
    // digits take their places from the fraction.
    char buf[48];
    char *out = buf;
    // Also keeps the cast to quint32 below in range; such values become 0.
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<quint32>::max()) {
        return *this << "0 ";
    }
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    double whole = 0;
    const double frac = std::modf(value, &whole);
    quint32 ival = quint32(whole);
    int ifrac = int(frac * 1000000000);
    if (ifrac == 1000000000) {
        ++ival;
        ifrac = 0;
    }
    char digits[16];
    int n = 0;
    while (ival) {
        digits[n++] = char('0' + ival % 10);
        ival /= 10;
    }
    int fact = 100000000;
    if (n == 0) {
        *out++ = '0';
    } else {
        // Each integer digit drops one fraction digit: 12.5 turns ifrac from 500000000 into
        // 5000000 and fact into 1000000, giving "12.5000000 ".
        while (n) {
            *out++ = digits[--n];
            fact /= 10;
            ifrac /= 10;
        }
    }
    if (ifrac) {
        *out++ = '.';
        while (fact) {
            *out++ = char('0' + (ifrac / fact) % 10);
            fact /= 10;
        }
    }
    *out++ = ' ';
    return *this << QByteArrayView(buf, out - buf);
}

PdfBytes &PdfBytes::fixed(double value, int decimals)
{
    // Indexed by decimals, which must therefore be 0 to 7.
    static constexpr double scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const qint64 whole = qint64(value);
    if (double(whole) == value)
        return integer(whole); // most positions are whole units
    const double scaled = value * scales[decimals];
    qint64 v = qint64(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    // Taken after rounding, so a tiny negative that rounds to zero gets no minus sign.
    const bool negative = v < 0;
    if (negative)
        v = -v;
    int places = decimals;
    // With six decimals, -0.25 is 250000 here and shrinks to 25 with two places, written "-.25". A
    // zero loses all its places and is written "0".
    while (places > 0 && v % 10 == 0) {
        v /= 10;
        --places;
    }
    // Digits from the right: the decimals, the point, then the whole part
    // (none when it is zero and there are decimals).
    char buf[32];
    char *end = buf + sizeof buf;
    char *p = end;
    for (int i = 0; i < places; ++i) {
        *--p = char('0' + v % 10);
        v /= 10;
    }
    if (places > 0)
        *--p = '.';
    if (v != 0 || places == 0) {
        do {
            *--p = char('0' + v % 10);
            v /= 10;
        } while (v);
    }
    if (negative)
        *--p = '-';
    return *this << QByteArrayView(p, end - p);
}

PdfBytes &PdfBytes::hex4(quint16 value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // room() reserves without advancing size_, so the four bytes count only once size_ is raised
    // below.
    char *p = room(4);
    p[0] = digits[(value >> 12) & 15];
    p[1] = digits[(value >> 8) & 15];
    p[2] = digits[(value >> 4) & 15];
    p[3] = digits[value & 15];
    size_ += 4;
    return *this;
}

} // namespace r11::pdf

/*
 * Appends numbers to a growing byte buffer as PDF text. Digits are built in a small stack buffer
 * first, and each writer returns the object so that calls can be chained.
 */
#include "pdfbytes.h"

#include <cmath>
#include <limits>

namespace r11::banding {

PdfBytes &PdfBytes::integer(qint64 value)
{
    char buf[24];
    // Digits come out last first, so they fill the buffer from its end; the do-while gives 0 its
    // one digit.
    char *end = buf + sizeof buf;
    char *p = end;
    const bool negative = value < 0;
    quint64 v = negative ? quint64(-value) : quint64(value);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    data_.append(p, end - p);
    return *this;
}

PdfBytes &PdfBytes::real(double value)
{
    // Nine digits after the integer part's first one, cut: the integer's
    // digits take their places from the fraction.
    char buf[48];
    char *out = buf;
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<quint32>::max()) {
        data_.append("0 ", 2);
        return *this;
    }
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    double whole = 0;
    const double frac = std::modf(value, &whole);
    quint32 ival = quint32(whole);
    int ifrac = int(frac * 1000000000);
    // A fraction just below 1 can round up to a full unit in the product, which then carries into
    // the integer part.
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
        // Each integer digit takes one decimal away: 12.5 has two, so seven decimals remain and it
        // becomes 12.5000000 and a blank.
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
    data_.append(buf, out - buf);
    return *this;
}

PdfBytes &PdfBytes::fixed(double value, int decimals)
{
    static constexpr qint64 scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    // decimals must be 0 to 7, the range of scales.
    const qint64 scale = scales[decimals];
    qint64 v = qint64(std::llround(value * double(scale)));
    if (v < 0) {
        data_.append('-');
        v = -v;
    }
    qint64 whole = v / scale;
    qint64 frac = v % scale;
    int places = decimals;
    while (places > 0 && frac % 10 == 0) {
        frac /= 10;
        --places;
    }
    // A zero before the point is left out: 0.5 with 2 decimals has frac 50, cut to 5, and becomes
    // .5, while 0 itself has no places left and is written as 0.
    if (whole != 0 || places == 0)
        integer(whole);
    if (places > 0) {
        char buf[8];
        for (int i = places - 1; i >= 0; --i) {
            buf[i] = char('0' + frac % 10);
            frac /= 10;
        }
        data_.append('.');
        data_.append(buf, places);
    }
    return *this;
}

PdfBytes &PdfBytes::hex4(quint16 value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const char buf[4]
        = {digits[(value >> 12) & 15], digits[(value >> 8) & 15], digits[(value >> 4) & 15], digits[value & 15]};
    data_.append(buf, 4);
    return *this;
}

} // namespace r11::banding

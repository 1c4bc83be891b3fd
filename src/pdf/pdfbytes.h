#pragma once
// The bytes of a PDF being written, with the number forms the PDF writer uses.
// Reals are written as Qt's own PDF writer writes them (nine significant
// digits, cut, not rounded), so that a reader parses the very same values
// from both and places, measures and paints alike.
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <cstring>
#include <vector>

namespace r11::pdf {

class PdfBytes {
public:
    QByteArrayView data() const { return QByteArrayView(buffer_.data(), size_); }
    QByteArray toByteArray() const { return QByteArray(buffer_.data(), size_); }
    void clear() { size_ = 0; }
    qsizetype size() const { return size_; }

    PdfBytes &operator<<(QByteArrayView text)
    {
        if (text.isEmpty())
            return *this; // an empty view may have no data at all, which memcpy must not get
        std::memcpy(room(text.size()), text.data(), size_t(text.size()));
        size_ += text.size();
        return *this;
    }
    PdfBytes &operator<<(char c)
    {
        *room(1) = c;
        ++size_;
        return *this;
    }
    // An integer followed by nothing.
    PdfBytes &integer(qint64 value);
    // A real in Qt's form, followed by a blank.
    PdfBytes &real(double value);
    // A real with at most `decimals` decimals (up to 7), rounded, without
    // trailing zeros or a leading zero.
    PdfBytes &fixed(double value, int decimals);
    // Four hex digits of a glyph index or a UTF-16 unit.
    PdfBytes &hex4(quint16 value);
    // A glyph index as two bytes inside a literal string: half the size of
    // hex digits. The string's delimiters, the escape and a carriage return
    // (which a reader would take for a line end) are escaped.
    PdfBytes &glyph(quint16 index)
    {
        char *p = room(4);
        const char bytes[2] = {char(index >> 8), char(index & 0xFF)};
        qsizetype n = 0;
        for (const char b : bytes) {
            if (b == '(' || b == ')' || b == '\\') {
                p[n++] = '\\';
                p[n++] = b;
            } else if (b == '\r') {
                p[n++] = '\\';
                p[n++] = 'r';
            } else {
                p[n++] = b;
            }
        }
        size_ += n;
        return *this;
    }

private:
    // Space for n more bytes at the end, written by the caller.
    char *room(qsizetype n)
    {
        if (size_ + n > qsizetype(buffer_.size()))
            buffer_.resize(size_t(std::max<qsizetype>(2 * qsizetype(buffer_.size()), size_ + n + 256)));
        return buffer_.data() + size_;
    }

    std::vector<char> buffer_;
    qsizetype size_ = 0;
};

} // namespace r11::pdf

#pragma once
// The bytes of a PDF being written, with the number forms the PDF writer uses.
// Reals are written as Qt's own PDF writer writes them (nine significant
// digits, cut, not rounded), so that a reader parses the very same values
// from both and places, measures and paints alike.
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace r11::banding {

class PdfBytes {
public:
    QByteArray &data() { return data_; }
    const QByteArray &data() const { return data_; }
    void clear() { data_.clear(); }
    qsizetype size() const { return data_.size(); }

    PdfBytes &operator<<(QByteArrayView text)
    {
        data_.append(text.data(), text.size());
        return *this;
    }
    PdfBytes &operator<<(char c)
    {
        data_.append(c);
        return *this;
    }
    // An integer followed by nothing.
    PdfBytes &integer(qint64 value);
    // A real in Qt's form, followed by a blank.
    PdfBytes &real(double value);
    // A real with at most `decimals` decimals, rounded, without trailing zeros.
    PdfBytes &fixed(double value, int decimals);
    // Four hex digits of a glyph index or a UTF-16 unit.
    PdfBytes &hex4(quint16 value);

private:
    QByteArray data_;
};

} // namespace r11::banding

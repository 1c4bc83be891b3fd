#pragma once
// Little-endian fields of the archive's chunk bodies. The reader's side never
// trusts a length: every read is checked against what is left of the body.
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <bit>
#include <cstring>

namespace r11::archive {

class ByteWriter {
public:
    void u8(quint8 v) { bytes_.append(char(v)); }
    void u16(quint16 v) { put(v); }
    void u32(quint32 v) { put(v); }
    void f64(double v) { put(std::bit_cast<quint64>(v)); }
    // UTF-16 units, counted first: any text comes back exactly as it went.
    void string(const QString &s)
    {
        u32(quint32(s.size()));
        for (const QChar c : s)
            u16(c.unicode());
    }
    void raw(const QByteArray &b) { bytes_.append(b); }
    const QByteArray &bytes() const { return bytes_; }

private:
    template <typename T> void put(T v)
    {
        char buffer[sizeof(T)];
        qToLittleEndian(v, buffer);
        bytes_.append(buffer, sizeof(T));
    }
    QByteArray bytes_;
};

// Thrown by ByteReader when a body ends before its fields do.
struct ShortBody {};

class ByteReader {
public:
    explicit ByteReader(const QByteArray &bytes) : bytes_(bytes) {}

    qsizetype left() const { return bytes_.size() - pos_; }
    bool atEnd() const { return left() == 0; }

    quint8 u8() { return quint8(*take(1)); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    double f64() { return std::bit_cast<double>(qFromLittleEndian<quint64>(take(8))); }
    // Returns false, reading nothing more, when the declared length is above
    // maxLength; the caller says why that is refused.
    bool string(QString &out, qsizetype maxLength)
    {
        const quint32 length = u32();
        if (length > quint64(maxLength))
            return false;
        if (qint64(length) * 2 > left())
            throw ShortBody {};
        const char *data = take(qsizetype(length) * 2);
        out.resize(qsizetype(length));
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = QChar(qFromLittleEndian<quint16>(data + 2 * i));
        return true;
    }
    QByteArray rest()
    {
        const QByteArray r = bytes_.mid(pos_);
        pos_ = bytes_.size();
        return r;
    }

private:
    const char *take(qsizetype n)
    {
        if (n > left())
            throw ShortBody {};
        const char *p = bytes_.constData() + pos_;
        pos_ += n;
        return p;
    }
    const QByteArray &bytes_;
    qsizetype pos_ = 0;
};

} // namespace r11::archive

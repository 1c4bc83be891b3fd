#pragma once
// The shared database routines: the server clock, the current company's logo,
// and the keyed list table CLAUSULA_IN through which forms hand lists to SQL.
// Each runs its own temporary statement on the given connection (by default
// sessionModule's) and releases it on every path.
#include <QImage>
#include <QList>
#include <QVariant>
#include <optional>

namespace r11::data {
class Connection;
}

namespace r11::session {

// A value with its type code: the OLE variant numbering below 256, 256 and 258
// for the 8- and 16-bit strings. Compared whole, flag bits included.
struct TaggedValue {
    quint16 typeCode = 0;
    QVariant value;

    static TaggedValue int16(qint16 v) { return {2, QVariant(int(v))}; }
    static TaggedValue int32(qint32 v) { return {3, QVariant(v)}; }
    static TaggedValue float32(float v) { return {4, QVariant(double(v))}; }
    static TaggedValue float64(double v) { return {5, QVariant(v)}; }
    static TaggedValue currency(double v) { return {6, QVariant(v)}; }
    static TaggedValue date(const QDateTime &v) { return {7, QVariant(v)}; }
    static TaggedValue uint8(quint8 v) { return {17, QVariant(int(v))}; }
    static TaggedValue ansiString(const QString &v) { return {256, QVariant(v)}; }
    static TaggedValue unicodeString(const QString &v) { return {258, QVariant(v)}; }
};

// The server's date and time, as days since 30/12/1899.
double serverDateTime(data::Connection &connection);
double serverDateTime();

// The current company's logo, or nothing. Never raises, never reports.
std::optional<QImage> loadCompanyLogo(data::Connection &connection);
std::optional<QImage> loadCompanyLogo();

// Reads a logo value: a BMP picture, possibly behind the 8-byte header.
std::optional<QImage> readLogo(const QByteArray &value);

// Makes the company current in the session (TALVEX.PKG_TALVEX.SET_EMPRESA).
void setCurrentCompany(data::Connection &connection, double company);

void clearInClause(data::Connection &connection, qint32 key);
void clearInClause(qint32 key);

// Throws r11::Error "Tipo de dado inválido!" for a refused kind, writing nothing.
void insertInClause(data::Connection &connection, qint32 key, const TaggedValue &value);
// A list under one key: the same statement per value as above, prepared once
// and run again for each, all in one transaction. A failure part-way leaves
// the values before it in the table, as single inserts would.
void insertInClause(data::Connection &connection, qint32 key, const QList<TaggedValue> &values);

} // namespace r11::session

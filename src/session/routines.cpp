/*
 * Database helpers for a session: they read the server's clock, fetch and decode the company logo,
 * select the current company, and fill or clear rows of values grouped under a numeric key. Each
 * database routine builds a short-lived statement on the connection it is given; some have a
 * shorter form that supplies the session's own connection. The logo query depends on the company
 * reported by the same database package that setCurrentCompany calls. Errors pass to the caller,
 * except in the logo lookup, which turns them into an empty result.
 */
#include "routines.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "sessionmodule.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

namespace r11::session {

double serverDateTime(data::Connection &connection)
{
    data::Statement q(connection);
    // The quotes keep the mixed case of the column name; Oracle would turn an unquoted one into
    // DATA.
    q.add(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    data::Dataset result;
    q.fill(result);
    return toOleDate(result.value(QStringLiteral("Data")).toDateTime());
}

double serverDateTime()
{
    return serverDateTime(globalConnection());
}

std::optional<QImage> readLogo(const QByteArray &value)
{
    QByteArray bitmap = value;
    if (value.size() > 7) {
        const auto *p = reinterpret_cast<const uchar *>(value.constData());
        // An 8-byte header is stripped only when it fits exactly: bytes 01 00, then 00 01, then
        // the length of the rest. A 1008-byte value must give 1000 there; otherwise the bytes are
        // decoded as they stand.
        const bool header = qFromLittleEndian<quint16>(p) == 1 && qFromLittleEndian<quint16>(p + 2) == 0x0100
            && qFromLittleEndian<quint32>(p + 4) == quint32(value.size() - 8);
        if (header)
            bitmap = value.mid(8);
    }
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp"); // only a bitmap is a logo
    // Together with the fixed format this stops Qt from recognising other image types by content,
    // so they give no image.
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> loadCompanyLogo(data::Connection &connection)
{
    try {
        data::Statement q(connection);
        q.add(QStringLiteral("SELECT LOGOTIPO FROM TALVEX_FIS.EMPRESA"));
        q.add(QStringLiteral(" WHERE CODIGO_EMPRESA = TALVEX.PKG_TALVEX.GET_EMPRESA"));
        data::Dataset result;
        q.fill(result);
        if (result.recordCount() == 0)
            return std::nullopt;
        const QVariant logo = result.value(QStringLiteral("LOGOTIPO"));
        if (logo.isNull())
            return std::nullopt;
        return readLogo(logo.toByteArray());
    } catch (...) {
        // A missing logo must never stop a report.
        return std::nullopt;
    }
}

std::optional<QImage> loadCompanyLogo()
{
    if (!sessionModule)
        return std::nullopt;
    return loadCompanyLogo(sessionModule->connection);
}

void setCurrentCompany(data::Connection &connection, double company)
{
    data::Statement q(connection);
    q.setText(QStringLiteral("BEGIN TALVEX.PKG_TALVEX.SET_EMPRESA(:empresa); END;"));
    q.bind(QStringLiteral("empresa"), company);
    q.execute();
}

void clearInClause(data::Connection &connection, qint32 key)
{
    data::Statement q(connection);
    q.add(QStringLiteral("DELETE TALVEX.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.bind(QStringLiteral("Chave"), key);
    q.execute();
}

void clearInClause(qint32 key)
{
    clearInClause(globalConnection(), key);
}

namespace {

// The insert of one value: its three lines, the column line chosen by the kind.
void setInsert(data::Statement &q, qint32 key, const TaggedValue &value)
{
    QString column;
    switch (value.typeCode) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 17: column = QStringLiteral("NUMERO ) "); break;
    case 7: column = QStringLiteral("DATA )"); break;
    case 256:
    case 258: column = QStringLiteral("CARACTER ) "); break;
    default: throw Error(QStringLiteral("Tipo de dado inválido!"));
    }
    // add appends lines, so the text of the previous kind must go first.
    q.clear();
    q.add(QStringLiteral("INSERT INTO TALVEX.CLAUSULA_IN ( CHAVE , "));
    q.add(column);
    q.add(QStringLiteral("VALUES ( :CHAVE , :DADOS )"));
    q.bind(QStringLiteral("CHAVE"), key);
    q.bind(QStringLiteral("DADOS"), value.value);
}

} // namespace

void insertInClause(data::Connection &connection, qint32 key, const TaggedValue &value)
{
    data::Statement q(connection);
    setInsert(q, key, value);
    q.execute();
}

void insertInClause(data::Connection &connection, qint32 key, const QList<TaggedValue> &values)
{
    if (values.isEmpty())
        return;
    connection.inOneTransaction([&] {
        data::Statement q(connection);
        q.keepPrepared();
        int kind = -1; // no statement yet
        for (const TaggedValue &value : values) {
            // Only neighbours with the same code reuse the statement, whose key stays bound. Codes
            // 3, 3, 7, 3 build the text three times, and so do 3, 5, 3, although both go to
            // NUMERO.
            if (value.typeCode == kind) {
                q.bind(QStringLiteral("DADOS"), value.value); // the same text: only the value changes
            } else {
                setInsert(q, key, value);
                kind = value.typeCode;
            }
            q.execute();
        }
    });
}

} // namespace r11::session

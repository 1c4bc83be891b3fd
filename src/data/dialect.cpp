/*
 * Keeps the two installed dialect factories and turns bound values into the form both plant
 * databases take.
 */
#include "dialect.h"

#include <QDateTime>

namespace r11::data {

namespace {
// The function-local static is built on first call, so a factory can be installed even during
// static initialisation.
DialectFactory &embedded()
{
    static DialectFactory f;
    return f;
}
DialectFactory &server()
{
    static DialectFactory f;
    return f;
}
} // namespace

QVariant canonicalBindValue(const QVariant &value)
{
    const QString format = QLatin1String(kCanonicalDateTimeFormat);
    switch (value.typeId()) {
    // A null date becomes a null value rather than text, and a plain date gets the start of its
    // day.
    case QMetaType::QDate: return value.isNull() ? QVariant() : QVariant(value.toDate().startOfDay().toString(format));
    case QMetaType::QDateTime: return value.isNull() ? QVariant() : QVariant(value.toDateTime().toString(format));
    case QMetaType::QString: return value.toString().isEmpty() ? QVariant() : value;
    default: return value;
    }
}

void setEmbeddedDialectFactory(DialectFactory f)
{
    embedded() = std::move(f);
}
const DialectFactory &embeddedDialectFactory()
{
    return embedded();
}
void setServerDialectFactory(DialectFactory f)
{
    server() = std::move(f);
}
const DialectFactory &serverDialectFactory()
{
    return server();
}

} // namespace r11::data

#pragma once
// The data a report walks: a cursor over records whose fields are found by
// name. The engine resolves every name once per generation and then reads
// values by position.
#include "base/errors.h"

#include <QString>
#include <QVariant>

namespace r11::banding {

class Pipeline {
public:
    virtual ~Pipeline() = default;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;

    // Position of a field, without regard to case; -1 when there is none.
    virtual int fieldIndex(const QString &name) const = 0;
    // Value of a field of the current record.
    virtual QVariant value(int field) const = 0;

    QVariant value(const QString &name) const
    {
        const int i = fieldIndex(name);
        if (i < 0)
            throw Error(QStringLiteral("Campo '%1' não encontrado.").arg(name));
        return value(i);
    }
};

} // namespace r11::banding

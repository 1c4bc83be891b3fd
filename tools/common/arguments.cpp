#include "arguments.h"

#include "base/errors.h"
#include "visibletext.h"

#include <QLocale>
#include <cmath>

namespace r11::tools {

QList<QByteArray> rawArguments(int argc, char **argv)
{
    QList<QByteArray> out;
    for (int i = 1; i < argc; ++i)
        out << QByteArray(argv[i]);
    return out;
}

QString textArgument(const QByteArray &bytes, const QString &what)
{
    if (!isUtf8(bytes))
        throw Error(QStringLiteral("%1: '%2' não é texto UTF-8 válido").arg(what, visibleName(bytes)));
    return QString::fromUtf8(bytes);
}

double finiteNumber(const QString &option, const QString &text, const QString &problem)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        throw Error(QStringLiteral("%1: '%2' %3").arg(option, text, problem));
    return value;
}

void OnceOnly::check(const QString &option)
{
    if (seen_.contains(option))
        throw Error(QStringLiteral("%1 foi informada mais de uma vez; informe-a uma vez só").arg(option));
    seen_.insert(option);
}

} // namespace r11::tools

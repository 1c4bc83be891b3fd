#include "querycommand.h"

#include "base/errors.h"
#include "common/arguments.h"
#include "common/outputfiles.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "plantdb/plantdialect.h"
#include "session/sessionmodule.h"
#include "terminal.h"

#include <QDateTime>
#include <cmath>

namespace r11::tools {

namespace {

QString csvField(const QVariant &v)
{
    QString text;
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime: text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); break;
    case QMetaType::Double: text = QString::number(v.toDouble(), 'g', 15); break;
    case QMetaType::QByteArray: text = QStringLiteral("<BLOB %1 bytes>").arg(v.toByteArray().size()); break;
    default: text = v.toString();
    }
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return text;
}

// A parameter value typed on the command line: a number, a dd/mm/yyyy date, or
// text ("nan" and "inf" among texts: no column holds them as numbers).
QVariant parameterValue(const QString &text)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok && std::isfinite(number))
        return number;
    const QDate date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (date.isValid())
        return date;
    return text;
}

} // namespace

void queryCommand(const QList<QByteArray> &args)
{
    QString path, user, company, sql;
    QList<QPair<QString, QVariant>> params;
    OnceOnly once;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString a = textArgument(args[i], QStringLiteral("argumento"));
        if (a == QLatin1String("--user") || a == QLatin1String("--company") || a == QLatin1String("--param")) {
            if (i + 1 >= args.size())
                throw Error(QStringLiteral("Falta o valor de %1.").arg(a));
            const QString v = textArgument(args[++i], a);
            if (a == QLatin1String("--user")) {
                once.check(a);
                user = v;
            } else if (a == QLatin1String("--company")) {
                once.check(a);
                company = v;
                finiteNumber(a, company, QStringLiteral("não é um código de empresa"));
            } else {
                const qsizetype equals = v.indexOf(QLatin1Char('='));
                const QString name = v.left(equals);
                if (equals < 0 || name.isEmpty())
                    throw Error(QStringLiteral("--param espera NOME=VALOR: %1").arg(v));
                once.check(QStringLiteral("--param %1").arg(name.toUpper()));
                params.append({name, parameterValue(v.mid(equals + 1))});
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            throw unknownOption(a);
        } else if (path.isEmpty()) {
            path = a;
        } else if (sql.isEmpty()) {
            sql = a;
        } else {
            throw UsageError(QStringLiteral("argumento a mais: %1").arg(a));
        }
    }
    if (path.isEmpty() || user.isEmpty() || sql.isEmpty())
        throw UsageError(QStringLiteral("uso: r11-plantdb query ARQUIVO --user USUARIO [--company N] \"<comando>\""));
    const std::optional<QString> password = secretFrom("R11_PASSWORD", QStringLiteral("Senha de %1: ").arg(user));
    if (!password)
        throw Error(QStringLiteral("Defina R11_PASSWORD ou rode num terminal para digitar a senha."));

    plantdb::install();
    session::SessionModule library;
    data::Connection &connection = library.connection;
    session::setLogin(connection, {QStringLiteral("sqlite:") + path, user, *password, company});
    connection.open();

    data::Statement statement(connection);
    statement.setText(sql);
    for (const auto &[name, value] : params)
        statement.bind(name, value);
    data::Dataset rows;
    statement.fill(rows);
    if (rows.columnCount() == 0)
        return;
    QStringList header;
    for (const QString &name : rows.columnNames())
        header << csvField(name);
    QByteArray out = header.join(QLatin1Char(',')).toUtf8() + '\n';
    for (int r = 0; r < rows.recordCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < rows.columnCount(); ++c)
            fields << csvField(rows.valueAt(r, c));
        out += fields.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    writeStandardOutput(out);
}

} // namespace r11::tools

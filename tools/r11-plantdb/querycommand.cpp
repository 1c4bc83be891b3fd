#include "querycommand.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "common/arguments.h"
#include "common/outputfiles.h"
#include "common/visibletext.h"
#include "data/dataset.h"
#include "data/serveraddress.h"
#include "data/statement.h"
#include "plantdb/plantdialect.h"
#include "plantserver/serverdialect.h"
#include "session/sessionmodule.h"
#include "terminal.h"

#include <QDateTime>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace r11::tools {

namespace {

// A statement typed by hand that runs longer is most likely one that never
// ends (a recursive query without a bound); the report's own statements on a
// large plant take seconds.
constexpr qint64 kDefaultTimeLimitSeconds = 60;
constexpr qint64 kMaxTimeLimitSeconds = 24 * 3600;

// The last resort of the time limit. The session interrupts a statement at
// its deadline between two of its steps, but one step (a function over a
// large value: LIKE, REPLACE, INSTR) can run for hours without one. Past the
// deadline and a grace, the process ends with the message; nothing has been
// written yet then.
class LastResort {
public:
    // `cancel`, when given, asks the server to end the statement; the
    // process then waits a moment for the statement to end before it exits.
    explicit LastResort(std::chrono::seconds limit, std::function<void()> cancel = {})
        : cancel_(std::move(cancel)), thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, limit + kGrace, [this] { return done_; }))
                  return;
              if (cancel_) {
                  cancel_();
                  ended_.wait_for(lock, kGrace, [this] { return done_; });
              }
              printFailure("r11-plantdb", plantdb::overtimeMessage(limit));
              std::_Exit(1);
          })
    {
    }
    ~LastResort()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }
    LastResort(const LastResort &) = delete;
    LastResort &operator=(const LastResort &) = delete;

private:
    static constexpr std::chrono::seconds kGrace {5};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::function<void()> cancel_;
    std::thread thread_; // last: starts once the rest is there
};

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
    const QDate date = dateFromText(text);
    if (date.isValid())
        return date;
    return text;
}

} // namespace

void queryCommand(const QList<QByteArray> &args)
{
    QString path, user, company, sql;
    QList<QPair<QString, QVariant>> params;
    qint64 timeLimitSeconds = kDefaultTimeLimitSeconds;
    OnceOnly once;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString a = textArgument(args[i], QStringLiteral("argumento"));
        if (a == QLatin1String("--user") || a == QLatin1String("--company") || a == QLatin1String("--param")
            || a == QLatin1String("--time-limit")) {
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
            } else if (a == QLatin1String("--time-limit")) {
                once.check(a);
                bool ok = false;
                timeLimitSeconds = v.toLongLong(&ok);
                if (!ok || timeLimitSeconds < 1 || timeLimitSeconds > kMaxTimeLimitSeconds)
                    throw Error(QStringLiteral("--time-limit: valor inválido '%1' (segundos, de 1 a %2).")
                                    .arg(v)
                                    .arg(kMaxTimeLimitSeconds));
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
        throw UsageError(QStringLiteral(
            "uso: r11-plantdb query ARQUIVO --user USUARIO [--company N] [--time-limit S] \"<comando>\""));
    const std::optional<QString> password = secretFrom("R11_PASSWORD", QStringLiteral("Senha de %1: ").arg(user));
    if (!password)
        throw Error(QStringLiteral("Defina R11_PASSWORD ou rode num terminal para digitar a senha."));

    plantdb::install();
    plantserver::install();
    plantdb::limitToolDatabaseMemory();
    session::SessionModule library;
    data::Connection &connection = library.connection;
    const bool onServer = data::ServerAddress::isServerAddress(path);
    session::setLogin(connection, {onServer ? path : QStringLiteral("sqlite:") + path, user, *password, company});
    connection.open();
    // On a server, the server cancels the statement itself.
    if (onServer)
        plantserver::limitStatementTime(connection, std::chrono::seconds(timeLimitSeconds));
    else
        plantdb::limitStatementTime(connection, std::chrono::seconds(timeLimitSeconds));

    data::Statement statement(connection);
    statement.setText(sql);
    for (const auto &[name, value] : params)
        statement.bind(name, value);
    data::Dataset rows;
    {
        LastResort lastResort {std::chrono::seconds(timeLimitSeconds),
            onServer ? plantserver::statementCanceller(connection) : std::function<void()>()};
        statement.fill(rows);
    }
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

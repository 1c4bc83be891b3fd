#include "createcommand.h"

#include "base/errors.h"
#include "plantdb/demodata.h"
#include "plantdb/plantfile.h"
#include "plantdb/sqlitestatement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace r11::tools {

namespace {

qint64 integerOption(const QString &name, const QString &text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        throw Error(QStringLiteral("%1: valor inválido '%2' (de %3 a %4).").arg(name, text).arg(min).arg(max));
    return v;
}

void say(const QString &line) { printf("%s\n", line.toLocal8Bit().constData()); }

// The demo password when none is given; they are demo data, not a plant's secrets.
QString demoSecret(const char *variable, const char *fallback, const QString &what)
{
    if (qEnvironmentVariableIsSet(variable) && !qEnvironmentVariable(variable).isEmpty())
        return qEnvironmentVariable(variable);
    say(QStringLiteral("%1: \"%2\" (dados de demonstração; defina %3 para outra).")
            .arg(what, QLatin1String(fallback), QLatin1String(variable)));
    return QLatin1String(fallback);
}

} // namespace

void createCommand(const QStringList &args)
{
    plantdb::DemoOptions options;
    qint64 clockOffset = 0;
    QString path;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            if (!path.isEmpty())
                throw Error(QStringLiteral("Mais de um arquivo informado: %1").arg(a));
            path = a;
            continue;
        }
        if (i + 1 >= args.size())
            throw Error(QStringLiteral("Falta o valor de %1.").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--carcasses"))
            options.carcasses = int(integerOption(a, v, 0, 10'000'000));
        else if (a == QLatin1String("--days"))
            options.days = int(integerOption(a, v, 1, 3650));
        else if (a == QLatin1String("--lines"))
            options.lines = int(integerOption(a, v, 1, 100));
        else if (a == QLatin1String("--seed"))
            options.seed = quint64(integerOption(a, v, 0, std::numeric_limits<qint64>::max()));
        else if (a == QLatin1String("--first-day")) {
            options.firstDay = QDate::fromString(v, QStringLiteral("dd/MM/yyyy"));
            if (!options.firstDay.isValid())
                throw Error(QStringLiteral("--first-day: data inválida '%1' (dd/mm/aaaa).").arg(v));
        } else if (a == QLatin1String("--clock-offset-seconds"))
            clockOffset = integerOption(a, v, -7 * 86400, 7 * 86400);
        else if (a == QLatin1String("--ph-rate")) {
            bool ok = false;
            options.phRate = v.toDouble(&ok);
            if (!ok || options.phRate < 0 || options.phRate > 1)
                throw Error(QStringLiteral("--ph-rate: valor inválido '%1' (de 0 a 1).").arg(v));
        } else
            throw Error(QStringLiteral("Opção desconhecida: %1").arg(a));
    }
    if (path.isEmpty())
        throw Error(QStringLiteral("Informe o arquivo a criar."));
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("O arquivo %1 já existe; nada foi alterado.").arg(path));
    const QString part = path + QStringLiteral(".part");
    if (QFileInfo::exists(part))
        throw Error(QStringLiteral("O arquivo temporário %1 já existe; remova-o.").arg(part));

    const QString userPassword = demoSecret("R11_PASSWORD", "demo", QStringLiteral("Senha do usuário DEMO"));
    const QString rolePassword = demoSecret("R11_ROLE_PASSWORD", "talvex", QStringLiteral("Senha do papel TALVEX_USER"));

    QElapsedTimer timer;
    timer.start();
    // Built under a temporary name and renamed at the end, so a failure leaves nothing behind.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(part).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close(db);
        QFile::remove(part);
        throw Error(QStringLiteral("Não foi possível criar %1: %2").arg(path, message));
    }
    plantdb::DemoSummary summary;
    try {
        // A half-written file is removed anyway: no journal, no waiting for the disk until the end.
        plantdb::sqliteExec(db, QStringLiteral("PRAGMA journal_mode = OFF"));
        plantdb::sqliteExec(db, QStringLiteral("PRAGMA synchronous = OFF"));
        plantdb::PlantFile::createSchema(db, rolePassword);
        summary = plantdb::DemoData::generate(db, options);
        plantdb::PlantFile::addUser(db, QStringLiteral("demo"), userPassword, {1, 2, 3, 4});
        plantdb::PlantFile::setClockOffset(db, clockOffset);
        plantdb::PlantFile::createIndexes(db);
        plantdb::sqliteExec(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(part);
        throw;
    }
    sqlite3_close(db);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw Error(QStringLiteral("Não foi possível gravar %1.").arg(path));
    }
    QStringList lines;
    for (int id : summary.reportLines)
        lines << QString::number(id);
    say(QStringLiteral("Criado %1 em %2 s: %3 empresas, %4 linhas de produção, %5 lotes, %6 carcaças "
                       "(%7 desclassificadas por pH).")
            .arg(path)
            .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 2)
            .arg(summary.companies)
            .arg(summary.lines)
            .arg(summary.lots)
            .arg(summary.carcasses)
            .arg(summary.declassified));
    say(QStringLiteral("Abates nas linhas %1, de %2 a %3. Usuário: DEMO (todas as empresas).")
            .arg(lines.join(QStringLiteral(", ")),
                 options.firstDay.toString(QStringLiteral("dd/MM/yyyy")),
                 options.firstDay.addDays(options.days - 1).toString(QStringLiteral("dd/MM/yyyy"))));
}

} // namespace r11::tools

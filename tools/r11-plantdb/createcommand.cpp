/*
 * Creates a demonstration plant, either as a new SQLite file or inside a PostgreSQL database.
 * createCommand reads the options, checks them together with the dates they imply, and then
 * branches on whether the target is a server address. Both branches take schema and rows from the
 * same code and end by adding the demo user and the indexes; a file is built in a temporary and a
 * server in a transaction, so the result appears whole or not at all. Remarks gather in one notes
 * string along the way and are printed once the plant exists.
 */
#include "createcommand.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "common/arguments.h"
#include "common/outputfiles.h"
#include "common/visibletext.h"
#include "data/serveraddress.h"
#include "demo/demodata.h"
#include "plantdb/plantfile.h"
#include "plantdb/sqlitestatement.h"
#include "plantserver/serverlink.h"
#include "plantserver/serverplant.h"
#include "session/sessionmodule.h"
#include "temporaryfilevfs.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cmath>

namespace r11::tools {

namespace {

// Parses a whole number with both limits included; text such as "5x" or a value too large for 64
// bits fails the conversion and gets the same message as one out of range. The callers that narrow
// the result to int rely on max fitting in it.
qint64 integerOption(const QString &name, const QString &text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        throw Error(QStringLiteral("%1: valor inválido '%2' (de %3 a %4).").arg(name, text).arg(min).arg(max));
    return v;
}

// The demo password when none is given; they are demo data, not a plant's secrets.
QString demoSecret(const char *variable, const char *fallback, const QString &what, QString &notes)
{
    // A variable set to an empty string counts as unset here, so the demo value is used and a note
    // tells which one. A value taken from the environment is not echoed in the notes.
    if (qEnvironmentVariableIsSet(variable) && !qEnvironmentVariable(variable).isEmpty())
        return qEnvironmentVariable(variable);
    notes += QStringLiteral("%1: \"%2\" (dados de demonstração; defina %3 para outra).\n")
                 .arg(what, QLatin1String(fallback), QLatin1String(variable));
    return QLatin1String(fallback);
}

// What create says when done: what it made and how to use it.
QString summaryNotes(const demo::DemoSummary &summary, const demo::DemoOptions &options)
{
    QStringList lines;
    for (int id : summary.reportLines)
        lines << QString::number(id);
    return QStringLiteral("%1 empresas, %2 linhas de produção, %3 lotes, %4 carcaças: as %5 pedidas "
                          "(%6 desclassificadas por pH) e %7 que o relatório deixa de fora, 3 por linha e dia.\n")
               .arg(summary.companies)
               .arg(summary.lines)
               .arg(summary.lots)
               .arg(summary.carcasses)
               .arg(options.carcasses)
               .arg(summary.declassified)
               .arg(summary.carcasses - options.carcasses)
        + QStringLiteral("Abates nas linhas %1, de %2 a %3. Usuário: DEMO (todas as empresas).\n")
              .arg(lines.join(QStringLiteral(", ")), options.firstDay.toString(QStringLiteral("dd/MM/yyyy")),
                  options.firstDay.addDays(options.days - 1).toString(QStringLiteral("dd/MM/yyyy")));
}

// The plant made on a PostgreSQL server, as the address's user, in one
// transaction: a failure leaves the database as it was. The demo rows are
// made by the same generator as for a file (in memory) and copied over.
void createOnServer(const QString &address, const demo::DemoOptions &options, const QString &userPassword,
    const QString &rolePassword, QString &notes)
{
    const data::ServerAddress server = data::ServerAddress::parse(address);
    QElapsedTimer timer;
    timer.start();
    // The administrator's password comes from PGPASSWORD or ~/.pgpass, as for the server's own tools.
    plantserver::ServerLink link(server.connectionString(server.user, QString()));
    plantserver::ServerPlant plant(link);
    // The generator writes to SQLite, so the rows are first built in a private in-memory database,
    // which vanishes when closed.
    sqlite3 *source = nullptr;
    if (sqlite3_open_v2(":memory:", &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(source);
        throw Error(QStringLiteral("Sem memória para gerar os dados de demonstração."));
    }
    demo::DemoSummary summary;
    bool joined = false;
    try {
        link.execute(QStringLiteral("BEGIN"));
        // Comes before the schema is created, so a database already in use is refused before
        // anything is added to it.
        plant.checkEmpty();
        plant.createSchema(rolePassword);
        // The in-memory copy's own accounts are thrown away: the fewest rounds of hashing do there.
        plantdb::PlantFile::createSchema(source, rolePassword, 1000);
        summary = demo::DemoData::generate(source, options);
        plant.copyRows(source);
        // Join accepts a login that already exists on the server, and false is how that is
        // reported. The login then keeps its old password, so the notes must not leave the user
        // thinking that the new one applies.
        joined = !plant.createUser(
            QStringLiteral("demo"), userPassword, {1, 2, 3, 4}, plantserver::ServerPlant::Existing::Join);
        // Built after the rows are in, so that the bulk copy does not have to maintain the indexes
        // row by row.
        plant.createIndexes();
        link.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_close(source);
        throw;
    }
    sqlite3_close(source);
    notes += QStringLiteral("Criado no servidor %1 em %2 s: ")
                 .arg(address)
                 .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 2)
        + summaryNotes(summary, options);
    if (joined)
        notes += QStringLiteral("O usuário demo já existia no servidor: ficou com a senha que tinha.\n");
}

} // namespace

// Throws on bad input before any file or server is touched. The target may stand before, between
// or after the options.
void createCommand(const QList<QByteArray> &args)
{
    demo::DemoOptions options;
    qint64 clockOffset = 0;
    QByteArray path;
    OnceOnly once;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Words without two leading dashes are the target, including "-". A negative number never
        // gets here as an option's value, because the option has already consumed it.
        if (!args[i].startsWith("--")) {
            if (!path.isEmpty())
                throw Error(QStringLiteral("Mais de um arquivo informado: %1").arg(visibleName(args[i])));
            path = args[i];
            // An explicit empty argument is refused at once; otherwise path would stay empty and a
            // second name could slip in after it.
            if (path.isEmpty())
                throw Error(QStringLiteral("Informe o arquivo a criar."));
            continue;
        }
        const QString a = textArgument(args[i], QStringLiteral("argumento"));
        static const QStringList known {QStringLiteral("--carcasses"), QStringLiteral("--days"),
            QStringLiteral("--lines"), QStringLiteral("--seed"), QStringLiteral("--first-day"),
            QStringLiteral("--clock-offset-seconds"), QStringLiteral("--ph-rate")};
        // The whole word must match, so "--days=5" is unknown; the value has to be the next
        // argument.
        if (!known.contains(a))
            throw unknownOption(a);
        // Giving an option twice is an error, so there is no question of which value wins.
        once.check(a);
        if (i + 1 >= args.size())
            throw Error(QStringLiteral("Falta o valor de %1.").arg(a));
        // Moves the index on to the value, so the loop does not read it as a target or another
        // option.
        const QString v = textArgument(args[++i], a);
        if (a == QLatin1String("--carcasses"))
            options.carcasses = int(integerOption(a, v, 0, 10'000'000));
        else if (a == QLatin1String("--days"))
            options.days = int(integerOption(a, v, 1, 3650));
        else if (a == QLatin1String("--lines"))
            options.lines = int(integerOption(a, v, 1, 100));
        else if (a == QLatin1String("--seed"))
            options.seed = quint64(integerOption(a, v, 0, std::numeric_limits<qint64>::max()));
        else if (a == QLatin1String("--first-day")) {
            options.firstDay = dateFromText(v);
            if (!options.firstDay.isValid())
                throw Error(
                    QStringLiteral("--first-day: data inválida '%1' (dd/mm/aaaa, %2).").arg(v, dateRangeText()));
        } else if (a == QLatin1String("--clock-offset-seconds"))
            clockOffset = integerOption(a, v, -7 * 86400, 7 * 86400);
        else if (a == QLatin1String("--ph-rate")) {
            bool ok = false;
            options.phRate = v.toDouble(&ok);
            // The finite check is needed for "nan", which converts without error and makes both
            // range comparisons false.
            if (!ok || !std::isfinite(options.phRate) || options.phRate < 0 || options.phRate > 1)
                throw Error(QStringLiteral("--ph-rate: valor inválido '%1' (de 0 a 1).").arg(v));
        }
    }
    demo::DemoData::checkOptions(options);
    // The range is tested on the dates the rows will hold, not just on the slaughter days: a first
    // day near the lower limit can be valid itself and still imply lot requests before it.
    if (!isWithinDateRange(options.firstDate()) || !isWithinDateRange(options.lastDate()))
        throw Error(QStringLiteral("--first-day e --days: abates de %1 a %2 escreveriam datas de %3 a %4 (pedidos de "
                                   "lote até 10 dias antes do abate, aberturas de câmara no dia seguinte); as datas "
                                   "vão %5.")
                        .arg(options.firstDay.toString(QStringLiteral("dd/MM/yyyy")),
                            options.firstDay.addDays(options.days - 1).toString(QStringLiteral("dd/MM/yyyy")),
                            options.firstDate().toString(QStringLiteral("dd/MM/yyyy")),
                            options.lastDate().toString(QStringLiteral("dd/MM/yyyy")), dateRangeText()));
    if (path.isEmpty())
        throw Error(QStringLiteral("Informe o arquivo a criar."));
    if (const QString address = QString::fromUtf8(path); data::ServerAddress::isServerAddress(address)) {
        // An explicit offset of zero passes, as it asks for no change.
        if (clockOffset != 0)
            throw Error(QStringLiteral("--clock-offset-seconds vale só para um arquivo: o relógio de um servidor é "
                                       "o dele."));
        QString notes;
        const QString userPassword = demoSecret("R11_PASSWORD", "demo", QStringLiteral("Senha do usuário DEMO"), notes);
        const QString rolePassword
            = demoSecret("R11_ROLE_PASSWORD", "talvex", QStringLiteral("Senha do papel TALVEX_USER"), notes);
        // Called only for its check, before connecting, so a password it refuses costs no work on
        // the server.
        session::roleStatement(rolePassword);
        createOnServer(address, options, userPassword, rolePassword, notes);
        writeStandardOutput(notes.toUtf8());
        return;
    }
    // A file that exists stays as it is; the name is checked before any work.
    // The file holds the password hashes: only its owner may read it until
    // the owner decides otherwise.
    OutputFiles outputs(OutputFiles::Existing::Refuse, 0600);
    // An empty label is given because the target is not the value of an option. The returned index
    // names this output in the later calls.
    const int output = outputs.add(QString(), path);
    const QString shown = outputs.shownName(output);

    QString notes;
    const QString userPassword = demoSecret("R11_PASSWORD", "demo", QStringLiteral("Senha do usuário DEMO"), notes);
    const QString rolePassword
        = demoSecret("R11_ROLE_PASSWORD", "talvex", QStringLiteral("Senha do papel TALVEX_USER"), notes);
    // Every session enables the role with this statement: a password it refuses would make a file nobody can use.
    session::roleStatement(rolePassword);

    QElapsedTimer timer;
    timer.start();
    // Built in a temporary file and put in place at the end, so a failure or
    // an interruption leaves nothing behind.
    outputs.prepare();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(outputs.temporaryName(output).constData(), &db, SQLITE_OPEN_READWRITE, temporaryFileVfs())
        != SQLITE_OK) {
        // Read before the close, since the text belongs to the connection, and the handle may be
        // null when SQLite could not allocate it.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close(db);
        throw Error(QStringLiteral("Não foi possível criar %1: %2").arg(shown, message));
    }
    demo::DemoSummary summary;
    try {
        // A half-written file is removed anyway: no journal, no waiting for the disk until the end.
        plantdb::sqliteExec(db, QStringLiteral("PRAGMA journal_mode = OFF"));
        plantdb::sqliteExec(db, QStringLiteral("PRAGMA synchronous = OFF"));
        // The schema has to come first, and the indexes last, so that the many inserts do not
        // update them. A step that fails skips the rest and the commit, leaving the target name
        // untouched.
        plantdb::PlantFile::createSchema(db, rolePassword);
        summary = demo::DemoData::generate(db, options);
        plantdb::PlantFile::addUser(db, QStringLiteral("demo"), userPassword, {1, 2, 3, 4});
        plantdb::PlantFile::setClockOffset(db, clockOffset);
        plantdb::PlantFile::createIndexes(db);
        plantdb::sqliteExec(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
    } catch (const Error &) {
        sqlite3_close(db);
        // SQLite's words for a write that failed are English and name neither the file nor the cause.
        if (const int error = lastWriteFailure(); error != 0)
            throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(shown, writeFailureReason(error)));
        throw;
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    // Closing can fail too, for instance with a statement still open. With no recorded write
    // failure the message simply ends in a full stop instead of a cause.
    if (sqlite3_close(db) != SQLITE_OK) {
        const int error = lastWriteFailure();
        throw Error(
            QStringLiteral("Não foi possível gravar %1%2")
                .arg(shown, error != 0 ? QStringLiteral(": ") + writeFailureReason(error) : QStringLiteral(".")));
    }
    // Done only after a successful close, when SQLite has finished with the temporary. The time in
    // the notes is read after this step, so it includes putting the file in place.
    outputs.commit();

    notes
        += (outputs.isStream(output) ? QStringLiteral("Banco enviado para %1") : QStringLiteral("Criado %1")).arg(shown)
        + QStringLiteral(" em %1 s: ").arg(double(timer.elapsed()) / 1000.0, 0, 'f', 2)
        + summaryNotes(summary, options);
    // Given "-", standard output took the file itself.
    const QByteArray report = notes.toUtf8();
    // The file is already in place, so a report that cannot be written does not undo it; the error
    // says that the file was created as well as what went wrong.
    try {
        if (outputs.isStandardOutput(output))
            fputs(report.constData(), stderr);
        else
            writeStandardOutput(report);
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1 foi criado, mas %2").arg(shown, e.message()));
    }
}

} // namespace r11::tools

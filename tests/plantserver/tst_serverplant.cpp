// The plant on a real PostgreSQL server, started for this test: made by
// r11-plantdb create, it answers the report, the pickers and the session's
// routines as the embedded file made with the same demo seed does; the server
// holds the rights; lost sessions are set up again.
#include "base/errors.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "plantdb/plantdialect.h"
#include "plantserver/rolefunctions.h"
#include "plantserver/roleproof.h"
#include "plantserver/serverdialect.h"
#include "plantserver/serverlink.h"
#include "reports/csvexport.h"
#include "reports/r11statements.h"
#include "reports/reportrun.h"
#include "servertool.h"
#include "session/routines.h"
#include "session/sessionmodule.h"
#include "support/pdfwords.h"
#include "support/pgcluster.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace r11;

namespace {

// The password has spaces on purpose or not, but they matter: in a connection string it has to
// stand in quotes, as in the tests that open a ServerLink themselves.
const QString kUserPassword = QStringLiteral("senha do demo");
const QString kRolePassword = QStringLiteral("senha do papel");
// Both plants are made with these same options. A change to the seed or the sizes reaches both,
// while a change to the number of days must be matched in kDays.
const QStringList kDemoOptions {QStringLiteral("--carcasses"), QStringLiteral("1500"), QStringLiteral("--days"),
    QStringLiteral("3"), QStringLiteral("--lines"), QStringLiteral("2"), QStringLiteral("--seed"),
    QStringLiteral("11")};
// What the owner counts: the rows themselves (the plant's tables are views that only an enabled role reads).
const QString kStoredCount = QStringLiteral("SELECT count(*) FROM r11_data.talvex_pec__registro_abate");
// These are the three days of the demo data, in the form the tools take after --date. Tests that
// need an ISO date or a QDate convert from dd/MM/yyyy.
const QStringList kDays {QStringLiteral("04/03/2024"), QStringLiteral("05/03/2024"), QStringLiteral("06/03/2024")};

using Run = test::ToolRun;
using test::kPlantTool;
using test::kReportTool;

// The default password is the demo user's. A test of another user or of a wrong password gives its
// own, while the role's password is passed on every call made through here.
Run runTool(const QString &program, const QStringList &args, const QString &password = kUserPassword)
{
    return test::runTool(program, args,
        {{QStringLiteral("R11_PASSWORD"), password}, {QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword}});
}

// A session of the library on a plant, set up as the plug-in's is.
struct LibrarySession {
    // This path runs in the test's own process, not in a tool, so the role's password has to come
    // from the environment that initTestCase sets.
    LibrarySession(const QString &server, const QString &company = QStringLiteral("1"))
    {
        session::setLogin(module.connection, {server, QStringLiteral("demo"), kUserPassword, company});
    }
    session::SessionModule module;
    // The reference is into module, so it is good only while the LibrarySession lives.
    data::Connection &connection() { return module.connection; }
};

// Each row becomes one text such as "N=1" or "A=1|B=2". Comparing two such lists therefore
// compares column names, column order and row order along with the values. The dataset is left at
// its end.
QStringList rowsOf(data::Dataset &rows)
{
    QStringList out;
    for (rows.first(); !rows.eof(); rows.next()) {
        QStringList cells;
        for (int c = 0; c < rows.columnCount(); ++c)
            cells << rows.columnNames().at(c) + QLatin1Char('=') + rows.value(c).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The rows are copied into texts before the statement and the dataset go out of scope, so a caller
// can compare results of two sessions freely.
QStringList query(data::Connection &connection, const QString &sql)
{
    data::Statement statement(connection);
    statement.setText(sql);
    data::Dataset rows;
    statement.fill(rows);
    return rowsOf(rows);
}

// The report's rows for a line and day, through the run the window and r11-report use.
QStringList reportRows(data::Connection &connection, double line, const QDate &day)
{
    reports::ReportRun run(connection);
    run.data.openLineList();
    if (!run.data.locateLine(line))
        return {QStringLiteral("no line %1").arg(line)};
    run.open({line, day, {}, {}});
    return rowsOf(run.data.reportRows);
}

// The role enabled on a session of the user's own, as the plug-in enables
// it; the server keeps it to the end of the transaction this opens.
void enableRole(plantserver::ServerLink &link)
{
    // The transaction is left open for the caller. Without it each query would be a transaction of
    // its own, and the role would be gone before the next one.
    link.execute(QStringLiteral("BEGIN"));
    const plantserver::ServerLink::Row row
        = link.query(QStringLiteral("SELECT salt, iterations, nonce FROM r11.r11_role_challenge()")).first();
    // Salt and nonce travel as hex text and are turned back into bytes here, because the proof is
    // worked out on the bytes. The iterations are a plain decimal number.
    plantserver::RoleChallenge challenge {
        QByteArray::fromHex(row.at(0)->toLatin1()), row.at(1)->toInt(), QByteArray::fromHex(row.at(2)->toLatin1())};
    // Only the nonce and the proof go to the server, both as hex and as parameters. The role's
    // password is used on this side to work out the proof and is not part of the query.
    link.query(QStringLiteral("SELECT r11.r11_set_role('TALVEX_USER', $1, $2)"),
        {QString::fromLatin1(challenge.nonce.toHex()),
            QString::fromLatin1(plantserver::roleProof(kRolePassword, challenge).toHex())});
}

} // namespace

// One cluster and one embedded file serve all the tests, made once in initTestCase. Qt Test runs
// the slots in the order they are declared, so a test must leave the plant's rows and users as it
// found them, and must close its demo sessions: later tests count those on the server.
class ServerPlantTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PgCluster> cluster;
    // The embedded plant and the PDFs go here; the folder is removed with the test object.
    QTemporaryDir work;
    QString file; // the embedded plant with the same demo data
    // This address names no user, unlike ownerAddress. The user is given beside it, by --user or
    // by the login.
    QString server; // the plug-in's address of the plant on the server
    // The ids are read from what the plant tool prints, so tests speak of the first and the last
    // line and not of fixed ids.
    QList<int> lines; // the lines that carry carcasses

    // The superuser's address, for making the plant and administering its users. It needs cluster
    // to be set.
    QString ownerAddress() const { return cluster->address(QStringLiteral("r11plant"), QStringLiteral("postgres")); }

private slots:
    void initTestCase()
    {
        // A machine without PostgreSQL fails here with the reason, so the missing server cannot
        // pass for a good run.
        if (const QString why = test::PgCluster::unavailable(); !why.isEmpty())
            QFAIL(qPrintable(why + QStringLiteral(" (scripts/install-deps.sh test installs it)")));
        // The library sessions opened inside this process take the role's password from here;
        // runTool sets it only for the programs it starts.
        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        // Both kinds of plant are opened inside this process too, by LibrarySession, so both
        // dialects are installed before any session is made.
        plantdb::install();
        plantserver::install();
        // The constructor reports a failure through error() and not by throwing, so it is checked
        // before the first use of the cluster.
        cluster = std::make_unique<test::PgCluster>();
        QVERIFY2(cluster->error().isEmpty(), qPrintable(cluster->error()));
        // The tool fills a database that exists already, so an empty one is made first, through
        // the server's own postgres database.
        cluster->sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE r11plant"));
        server = cluster->address(QStringLiteral("r11plant"));

        const Run made = runTool(kPlantTool, QStringList {QStringLiteral("create"), ownerAddress()} + kDemoOptions);
        QVERIFY2(made.exitCode == 0, made.err.constData());
        file = work.filePath(QStringLiteral("plant.db"));
        const Run madeFile = runTool(kPlantTool, QStringList {QStringLiteral("create"), file} + kDemoOptions);
        QVERIFY2(madeFile.exitCode == 0, madeFile.err.constData());
        // Both say what they made, in the same words after the place and the time.
        QCOMPARE(made.out.mid(made.out.indexOf("s: ")), madeFile.out.mid(madeFile.out.indexOf("s: ")));
        // The ids are cut out of the sentence: from "Abates nas linhas 3, 7, de ..." the first
        // section leaves "3, 7, de ...", the second "3, 7", and the split gives 3 and 7.
        const QString said = QString::fromUtf8(made.out);
        for (const QString &id : said.section(QStringLiteral("Abates nas linhas "), 1)
                                     .section(QStringLiteral(", de"), 0, 0)
                                     .split(QStringLiteral(", ")))
            lines << id.toInt();
        // This also guards the cutting above. If the sentence were worded otherwise, the sections
        // would be empty, the split would give one empty text, and the list would hold a single 0.
        QVERIFY2(lines.size() == 2, made.out.constData());
    }

    void createRefusesADatabaseWithAPlant()
    {
        // The rows are counted as the owner before and after, so a create that refuses but has
        // already touched the data is caught as well.
        const QString before = cluster->sql(QStringLiteral("r11plant"), kStoredCount);
        const Run again = runTool(kPlantTool, QStringList {QStringLiteral("create"), ownerAddress()} + kDemoOptions);
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("já tem um banco de planta"), again.err.constData());
        QCOMPARE(cluster->sql(QStringLiteral("r11plant"), kStoredCount), before);
        // An address that carries a password is refused before anything is tried.
        const QString withPassword
            = QStringLiteral("postgresql://postgres:segredo@/r11plant?host=%1").arg(cluster->socketFolder());
        // This address carries a password, so the run must end before it prints a report.
        const Run refused = runTool(kReportTool,
            {QStringLiteral("--server"), withPassword, QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("--line"), QString::number(lines.first()), QStringLiteral("--date"), kDays.first(),
                QStringLiteral("--csv"), QStringLiteral("-")});
        QCOMPARE(refused.exitCode, 1);
        // Two things are asked of the message: that it gives the reason, and that it does not
        // repeat the password it complains of.
        QVERIFY2(refused.err.contains("a senha não pode estar no endereço") && !refused.err.contains("segredo"),
            refused.err.constData());
    }

    // The line is a place in lines, 0 or 1, not an id. The last column says whether the report
    // should have rows, so that two empty reports are accepted only where the day is truly empty.
    void sameReportOnFileAndServer_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("lots"); // "first": the first lot of the unfiltered run
        // Only whether this is empty counts. Any text makes the test look up a chamber of that
        // line and day.
        QTest::addColumn<QString>("chambers");
        QTest::addColumn<bool>("rows");
        QTest::newRow("first line, first day") << 0 << kDays.at(0) << QString() << QString() << true;
        QTest::newRow("second line, last day") << 1 << kDays.at(2) << QString() << QString() << true;
        QTest::newRow("one lot") << 0 << kDays.at(1) << QStringLiteral("first") << QString() << true;
        QTest::newRow("one chamber") << 1 << kDays.at(1) << QString() << QStringLiteral("first") << true;
        // This day lies outside the demo data. It checks that the two plants also agree on a
        // report with nothing in it, in CSV and in PDF.
        QTest::newRow("a day without slaughter")
            << 0 << QStringLiteral("01/01/2020") << QString() << QString() << false;
    }

    void sameReportOnFileAndServer()
    {
        QFETCH(int, line);
        QFETCH(QString, day);
        QFETCH(QString, lots);
        QFETCH(QString, chambers);
        QFETCH(bool, rows);
        QStringList args {QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--line"),
            QString::number(lines.at(line)), QStringLiteral("--date"), day};
        // args is captured by reference, so a filter appended further down is part of the later
        // calls. That is why the look-up of the lot runs unfiltered and the two compared runs do
        // not.
        auto csvOf = [&](const QString &where, const QStringList &more) {
            const Run r = runTool(kReportTool,
                QStringList {QStringLiteral("--server"), where} + args + more
                    + QStringList {QStringLiteral("--csv"), QStringLiteral("-")});
            if (r.exitCode != 0)
                qWarning("%s", r.err.constData());
            // A failed run still returns what it wrote; the warning above puts the tool's own
            // message in the log for whoever reads the failure.
            return r.out;
        };
        // A filter's value: the first lot of the unfiltered report, or a chamber opened that day.
        if (!lots.isEmpty()) {
            const QList<QByteArray> csv = csvOf(QStringLiteral("sqlite:") + file, {}).split('\n');
            // Splitting at line breaks leaves an empty piece after the last one, so a header and
            // one row already make three pieces.
            QVERIFY(csv.size() > 2);
            // The column is found by its header, so the test does not depend on where the report
            // places LOTE. Cutting at plain commas needs the cells before it to hold no comma.
            const qsizetype column = csv.first().split(',').indexOf("LOTE");
            QVERIFY2(column >= 0, csv.first().constData());
            args << QStringLiteral("--lots") << QString::fromUtf8(csv.at(1).split(',').at(column));
        }
        if (!chambers.isEmpty()) {
            // The code is read from the stored rows as the owner, not from a report, so the
            // filter's value does not come from the code under test. min makes the choice the same
            // on every run, and the day goes in as an ISO date, 05/03/2024 as 2024-03-05.
            const QString code = cluster->sql(QStringLiteral("r11plant"),
                QStringLiteral("SELECT min(c.codigo_camara) FROM r11_data.talvex_pec__historico_abertura_camara h JOIN "
                               "r11_data.talvex_mat__camara c "
                               "ON c.id_camara = h.id_camara WHERE h.id_linha_producao = %1 AND h.data_abate = '%2'")
                    .arg(lines.at(line))
                    .arg(QDate::fromString(day, QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate)));
            // Where no chamber was opened there is no code, and an empty filter would prove
            // nothing.
            QVERIFY(!code.isEmpty());
            args << QStringLiteral("--chambers") << code;
        }
        const QByteArray onFile = csvOf(QStringLiteral("sqlite:") + file, {});
        const QByteArray onServer = csvOf(server, {});
        // The header alone is one line break, so more than one means at least one row: a header
        // and one row count 2 and give true, a header alone gives false.
        QCOMPARE(onFile.count('\n') > 1, rows);
        // The bytes are compared, which covers the order of the rows and the way numbers and dates
        // are written, not just the values.
        QCOMPARE(onServer, onFile);

        const QString filePdf = work.filePath(QStringLiteral("file.pdf"));
        const QString serverPdf = work.filePath(QStringLiteral("server.pdf"));
        // All data rows write to the same two paths. Without the removal, a run that wrote nothing
        // could be judged by the PDF of the row before.
        QFile::remove(filePdf);
        QFile::remove(serverPdf);
        QCOMPARE(runTool(kReportTool,
                     QStringList {QStringLiteral("--server"), QStringLiteral("sqlite:") + file} + args
                         + QStringList {QStringLiteral("--pdf"), filePdf})
                     .exitCode,
            0);
        QCOMPARE(runTool(kReportTool,
                     QStringList {QStringLiteral("--server"), server} + args
                         + QStringList {QStringLiteral("--pdf"), serverPdf})
                     .exitCode,
            0);
        // The PDFs are compared by their words and where they stand, leaving out the time, which
        // differs between two runs.
        const QStringList fileWords = pdfwords::placedWordsBesidesTheTime(filePdf);
        // If no words could be read from either PDF the two lists would be equal, so a report with
        // rows must give a fair number of them first.
        QVERIFY(!rows || fileWords.size() > 20);
        QCOMPARE(pdfwords::placedWordsBesidesTheTime(serverPdf), fileWords);
    }

    // What the window asks besides the report: the line list, the pickers'
    // lookups, the legend, the server's clock, the logo and the company switch.
    void sessionRoutinesAnswerAlike()
    {
        // The embedded file gives the expected answers and the server has to match them, each
        // asked through the same library calls.
        LibrarySession onFile(QStringLiteral("sqlite:") + file);
        LibrarySession onServer(server);
        const QString company = QStringLiteral("1");
        // The look-ups take pieces of SQL text, so the date brings its own quotes, while the
        // company goes in as a bare number.
        const QString date = QStringLiteral("'%1'").arg(kDays.at(1));
        for (const QString &sql : {reports::statements::lineList().join(QLatin1Char('\n')),
                 reports::statements::lotLookup(company, date), reports::statements::chamberLookup(company, date)}) {
            const QStringList expected = query(onFile.connection(), sql);
            // More than one row is needed, or two empty answers would count as agreement.
            QVERIFY2(expected.size() > 1, qPrintable(sql));
            QCOMPARE(query(onServer.connection(), sql), expected);
        }
        // The legend reads the codes the session listed.
        for (LibrarySession *s : {&onFile, &onServer}) {
            // The key is cleared before the codes are added one by one, so the legend sees these
            // codes alone. Both steps have to run on the session that then asks for the legend,
            // because the lists belong to a session.
            session::clearInClause(s->connection(), 5);
            for (const char *code : {"AB", "DC", "XX"})
                session::insertInClause(
                    s->connection(), 5, session::TaggedValue::unicodeString(QString::fromLatin1(code)));
        }
        const QString legend = reports::statements::legend().join(QLatin1Char('\n'));
        QCOMPARE(query(onServer.connection(), legend), query(onFile.connection(), legend));

        // The server's time comes as days since 30/12/1899, the time of day being the fraction,
        // and a day has 86400000 milliseconds. A value of 45356.5 thus gives noon on 05/03/2024.
        const QDateTime clock = QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                                    .addMSecs(qint64(session::serverDateTime(onServer.connection()) * 86400000.0));
        // Two minutes leave room for a slow machine, yet a clock read in another time zone would
        // be at least a quarter of an hour out and fail.
        QVERIFY2(qAbs(clock.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(clock.toString()));

        const std::optional<QImage> logo = session::loadCompanyLogo(onServer.connection());
        const std::optional<QImage> fileLogo = session::loadCompanyLogo(onFile.connection());
        // Both logos must be there before the next line opens the two optionals; a failed check
        // leaves the test here.
        QVERIFY(logo && fileLogo);
        QCOMPARE(*logo, *fileLogo);

        // Another company made current puts its lines first, on both.
        session::setCurrentCompany(onFile.connection(), 2);
        session::setCurrentCompany(onServer.connection(), 2);
        // The text is the same as before the switch, so a change in the order of the rows can come
        // only from the session's current company.
        const QString lineList = reports::statements::lineList().join(QLatin1Char('\n'));
        const QStringList switched = query(onFile.connection(), lineList);
        QCOMPARE(query(onServer.connection(), lineList), switched);
        // Equality alone would hold if neither plant had switched, so the first row is checked
        // too. The text looked for is in the NAME=value form of rowsOf.
        QVERIFY(switched.first().contains(QStringLiteral("CODIGO_EMPRESA=2")));
    }

    void listsArePrivateToTheirSession()
    {
        // Both sessions log in as the same user, so what keeps the lists apart must be the session
        // and not the user.
        LibrarySession first(server);
        LibrarySession second(server);
        session::clearInClause(first.connection(), 4);
        session::insertInClause(first.connection(), 4, session::TaggedValue::int32(77));
        const QString count = QStringLiteral("SELECT COUNT(*) N FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 4");
        // The row is seen where it was added, which gives the 0 of the second session its meaning.
        QCOMPARE(query(first.connection(), count), QStringList {QStringLiteral("N=1")});
        QCOMPARE(query(second.connection(), count), QStringList {QStringLiteral("N=0")});
        // A key's values go with it, the other keys' stay.
        session::insertInClause(
            first.connection(), 3, {session::TaggedValue::int32(5), session::TaggedValue::int32(6)});
        session::clearInClause(first.connection(), 4);
        QCOMPARE(query(first.connection(), count), QStringList {QStringLiteral("N=0")});
        // 5 + 6 = 11 shows that both values of key 3 outlived the clearing of key 4, and that a
        // list of values given in one call is stored whole.
        QCOMPARE(
            query(first.connection(), QStringLiteral("SELECT SUM(NUMERO) S FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 3")),
            QStringList {QStringLiteral("S=11")});
    }

    // A plant adds read-only standbys to carry its reports: the report, the
    // session's lists and a query run there as on the primary; a change is
    // refused in the plant's words.
    void reportsRunOnAStandby()
    {
        // The standby follows the shared cluster and is gone when this test ends, before the
        // cluster itself.
        const std::unique_ptr<test::PgCluster> standby = test::PgCluster::standbyOf(*cluster);
        QVERIFY2(standby->error().isEmpty(), qPrintable(standby->error()));
        // The server itself says "t" only while it is a standby. The answer also shows that the
        // plant's database has reached it, which the runs below need.
        QCOMPARE(standby->sql(QStringLiteral("r11plant"), QStringLiteral("SELECT pg_is_in_recovery()")),
            QStringLiteral("t"));
        const QString replica = standby->address(QStringLiteral("r11plant"));
        auto csvOf = [&](const QString &where, const QStringList &more) {
            const Run r = runTool(kReportTool,
                QStringList {QStringLiteral("--server"), where, QStringLiteral("--user"), QStringLiteral("demo"),
                    QStringLiteral("--line"), QString::number(lines.first()), QStringLiteral("--date"), kDays.at(1)}
                    + more + QStringList {QStringLiteral("--csv"), QStringLiteral("-")});
            // A failure becomes part of the result, so the comparison fails and shows the tool's
            // message instead of an empty text.
            return r.exitCode == 0 ? r.out : QByteArray("falhou: ") + r.err;
        };
        const QByteArray whole = csvOf(server, {});
        QVERIFY2(whole.count('\n') > 2, whole.constData());
        QCOMPARE(csvOf(replica, {}), whole);
        const QList<QByteArray> rows = whole.split('\n');
        // The first row's lot is the filter, found by the column's header as the rows are cut at
        // commas.
        const QString lot = QString::fromUtf8(rows.at(1).split(',').at(rows.first().split(',').indexOf("LOTE")));
        const QByteArray oneLot = csvOf(server, {QStringLiteral("--lots"), lot});
        // The filtered report must differ from the whole one, or a filter that did nothing would
        // pass on both servers. This needs a line with more than one lot on that day.
        QVERIFY(oneLot.count('\n') > 1 && oneLot != whole);
        QCOMPARE(csvOf(replica, {QStringLiteral("--lots"), lot}), oneLot);

        // The plain query also logs in and enables the role on the standby, where nothing can be
        // written.
        const Run counted = runTool(kPlantTool,
            {QStringLiteral("query"), replica, QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("SELECT COUNT(*) N FROM TALVEX_PEC.LOTE_ABATE L")});
        QVERIFY2(counted.exitCode == 0 && counted.out.startsWith("N\n"), counted.err.constData());
        // The new user's password is needed here and not the two passwords of the wrapper, so the
        // underlying runTool is called. It goes in as the superuser, so that the refusal can only
        // be about the server being read-only and not about rights.
        const Run added = test::runTool(kPlantTool,
            {QStringLiteral("user-add"), standby->address(QStringLiteral("r11plant"), QStringLiteral("postgres")),
                QStringLiteral("eva"), QStringLiteral("1")},
            {{QStringLiteral("R11_NEW_PASSWORD"), QStringLiteral("nova senha")}});
        QCOMPARE(added.exitCode, 1);
        // These are words of the opening given to code 25006, so the failure went through the
        // plant's messages.
        QVERIFY2(added.err.contains("só aceita leituras"), added.err.constData());
    }

    // Backup and restore, and a plant moved to another server: the roles
    // (pg_dumpall --globals-only) and the database (pg_dump -Fc) restored
    // into a new cluster give the same report, with the same passwords.
    void aPlantMovesToAnotherServer()
    {
        // A cluster of its own starts without the plant's roles or data, so whatever the report
        // finds there came with the two dumps.
        const std::unique_ptr<test::PgCluster> other = std::make_unique<test::PgCluster>();
        QVERIFY2(other->error().isEmpty(), qPrintable(other->error()));
        QTemporaryDir dumps;
        QVERIFY(dumps.isValid());
        // Success gives an empty text and failure the program's name with all it printed, so
        // comparing with an empty text shows the cause when it fails.
        auto run = [](const QString &program, const QStringList &args) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, args);
            // The order matters: the exit code means something only once the program has finished,
            // and finished without a crash.
            const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            return ok ? QString() : program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
        };
        const QString roles = dumps.filePath(QStringLiteral("roles.sql"));
        const QString plant = dumps.filePath(QStringLiteral("plant.dump"));
        // For PostgreSQL's programs a folder given as the host means the Unix socket inside it.
        const QStringList from {
            QStringLiteral("-h"), cluster->socketFolder(), QStringLiteral("-U"), QStringLiteral("postgres")};
        const QStringList to {
            QStringLiteral("-h"), other->socketFolder(), QStringLiteral("-U"), QStringLiteral("postgres")};
        // Roles belong to the whole server and pg_dump leaves them out, so they are dumped apart.
        // They carry the password hashes, which is why the same passwords work afterwards.
        QCOMPARE(run(QStringLiteral("pg_dumpall"),
                     from + QStringList {QStringLiteral("--globals-only"), QStringLiteral("-f"), roles}),
            QString());
        // The custom format is what pg_restore reads; a plain SQL dump would have to go through
        // psql.
        QCOMPARE(
            run(QStringLiteral("pg_dump"),
                from + QStringList {QStringLiteral("-Fc"), QStringLiteral("-f"), plant, QStringLiteral("r11plant")}),
            QString());
        // The new cluster's own superuser is there already: psql says so and goes on.
        run(QStringLiteral("psql"),
            to + QStringList {QStringLiteral("-q"), QStringLiteral("-f"), roles, QStringLiteral("postgres")});
        // The roles are in place by now, as the owners and grants in the dump refer to them. With
        // -C the database is created under its own name, so postgres is only the one to connect to
        // first.
        QCOMPARE(run(QStringLiteral("pg_restore"),
                     to + QStringList {QStringLiteral("-C"), QStringLiteral("-d"), QStringLiteral("postgres"), plant}),
            QString());

        const QStringList report {QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--line"),
            QString::number(lines.first()), QStringLiteral("--date"), kDays.first(), QStringLiteral("--csv"),
            QStringLiteral("-")};
        const Run here = runTool(kReportTool, QStringList {QStringLiteral("--server"), server} + report);
        const Run there = runTool(
            kReportTool, QStringList {QStringLiteral("--server"), other->address(QStringLiteral("r11plant"))} + report);
        // The original must give a report with rows before the copy is compared with it.
        QVERIFY2(here.exitCode == 0 && here.out.count('\n') > 2, here.err.constData());
        QVERIFY2(there.exitCode == 0, there.err.constData());
        QCOMPARE(there.out, here.out);
    }

    void wrongPasswordIsRefused()
    {
        // Everything but the password is right, so the refusal can have no other cause.
        const Run r = runTool(kReportTool,
            {QStringLiteral("--server"), server, QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("--line"), QString::number(lines.first()), QStringLiteral("--date"), kDays.first(),
                QStringLiteral("--csv"), QStringLiteral("-")},
            QStringLiteral("errada"));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Usuário ou senha inválidos"), r.err.constData());
        // The CSV goes to standard output, so a refused run must leave it empty; a program reading
        // it would otherwise take a scrap for a report.
        QVERIFY(r.out.isEmpty());
        // No server at the address: said in one line, as a failure to connect.
        const Run away = runTool(kReportTool,
            {QStringLiteral("--server"), QStringLiteral("postgresql:///r11plant?host=/nonexistent"),
                QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--line"),
                QString::number(lines.first()), QStringLiteral("--date"), kDays.first(), QStringLiteral("--csv"),
                QStringLiteral("-")});
        QCOMPARE(away.exitCode, 1);
        // The last two checks together mean one line: a single real line break at the end, and no
        // break written out as a backslash and an n in the middle.
        QVERIFY2(away.err.contains("Não foi possível conectar ao servidor PostgreSQL: connection to server on socket")
                && away.err.count('\n') == 1 && !away.err.contains("\\n"),
            away.err.constData());
    }

    // A plant user who talks to the server directly, past the library.
    void theServerHoldsTheRights_data()
    {
        // Each row is one statement and a part of the message it must be refused with, so a
        // statement that fails for another reason, such as a misspelt name, does not pass.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        const QString roleOff = QStringLiteral("o papel TALVEX_USER não está habilitado");
        QTest::newRow("a table before the role")
            << QStringLiteral("SELECT count(*) FROM talvex_pec.registro_abate") << roleOff;
        QTest::newRow("a routine before the role")
            << QStringLiteral("SELECT r11.talvex_pec__pkg_lote_abate__nome_pecuarista_lote(1)") << roleOff;
        // A plant user makes no object, temporary or not.
        QTest::newRow("a temporary table") << QStringLiteral("CREATE TEMPORARY TABLE r11_role_on ()")
                                           << QStringLiteral("permission denied to create temporary tables");
        // The third argument of set_config keeps the setting to the current transaction, so the
        // setting and the read stand in one DO block. The refusal shows that setting the value by
        // hand does not enable the role.
        QTest::newRow("a forged mark of the role")
            << QStringLiteral("DO $$ BEGIN PERFORM set_config('r11.papel', repeat('0', 64), true); "
                              "PERFORM count(*) FROM talvex_pec.lote_abate; END $$")
            << roleOff;
        // Only the first 60 characters of the message are looked for, which ties the test to the
        // constant and not to a second copy of its words.
        QTest::newRow("a made-up resume token") << QStringLiteral("SELECT r11.r11_resume_role(repeat('0', 96))")
                                                << QString::fromUtf8(plantserver::kMovedSession).left(60);
        QTest::newRow("the wrong role password")
            << QStringLiteral("SELECT r11.r11_set_role('TALVEX_USER', repeat('0', 96), repeat('0', 64))")
            << QStringLiteral("Senha inválida para o papel");
        QTest::newRow("the plant's secrets")
            << QStringLiteral("SELECT * FROM r11_private.plant") << QStringLiteral("permission denied");
        // The owner reads these same stored tables in kStoredCount; the plant's user must go
        // through the views.
        QTest::newRow("the rows behind the views")
            << QStringLiteral("SELECT count(*) FROM r11_data.talvex_pec__lote_abate")
            << QStringLiteral("permission denied");
        QTest::newRow("the accounts") << QStringLiteral("SELECT * FROM talvex.usuario_empresa")
                                      << QStringLiteral("permission denied");
        QTest::newRow("the passwords") << QStringLiteral("SELECT rolpassword FROM pg_authid")
                                       << QStringLiteral("permission denied");
    }

    void theServerHoldsTheRights()
    {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        // The link connects as demo with nothing of the session module, so no role is enabled on
        // it. It is opened outside the try: failing to connect must not be taken for the refusal.
        plantserver::ServerLink link(QStringLiteral("host='%1' dbname=r11plant user=demo password='%2'")
                                         .arg(cluster->socketFolder(), kUserPassword)
                                         .toUtf8());
        try {
            link.query(sql);
            // The query has to throw. Coming this far means that the statement was carried out.
            QFAIL("the server let it through");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        }
    }

    void roleEnabledReadsButChangesNothing_data()
    {
        // Here the role is enabled, so reading works and each statement is one that would change
        // something. They cover rows, tables, schemas and routines.
        QTest::addColumn<QString>("sql");
        QTest::newRow("drop a table") << QStringLiteral("DROP TABLE talvex_pec.registro_abate");
        QTest::newRow("change a row") << QStringLiteral("UPDATE talvex_pec.lote_abate SET sequencia = 0");
        QTest::newRow("add a table") << QStringLiteral("CREATE TABLE talvex_pec.outra (x int)");
        QTest::newRow("add a schema") << QStringLiteral("CREATE SCHEMA outro");
        QTest::newRow("replace a routine")
            << QStringLiteral("CREATE OR REPLACE FUNCTION r11.r11_user() RETURNS text LANGUAGE sql AS 'SELECT ''X'''");
        // Company 9 is one that demo does not have, and the test looks for it in the stored rows
        // afterwards.
        QTest::newRow("give itself a company")
            << QStringLiteral("INSERT INTO talvex.usuario_empresa VALUES ('DEMO', 9)");
        QTest::newRow("replace the session's list")
            << QStringLiteral("CREATE OR REPLACE FUNCTION r11.clausula_in_inserir(chave numeric) RETURNS integer "
                              "LANGUAGE sql AS 'SELECT 1'");
        // This is the change of a row from above, aimed at the stored table instead of the view,
        // so both ways in are tried.
        QTest::newRow("change a row behind the view")
            << QStringLiteral("UPDATE r11_data.talvex_pec__lote_abate SET sequencia = 0");
    }

    void roleEnabledReadsButChangesNothing()
    {
        QFETCH(QString, sql);
        const QString count = QStringLiteral("SELECT count(*) FROM talvex_pec.registro_abate");
        // The expected number comes from the stored rows as the owner, which does not depend on
        // the role.
        const QString before = cluster->sql(QStringLiteral("r11plant"), kStoredCount);
        plantserver::ServerLink link(QStringLiteral("host='%1' dbname=r11plant user=demo password='%2'")
                                         .arg(cluster->socketFolder(), kUserPassword)
                                         .toUtf8());
        enableRole(link);
        // This read shows that the role is really on. Without it, the refusal below could come
        // from a role that was never enabled, and the test would prove less than it says.
        QCOMPARE(link.query(count).first().first().value_or(QString()), before);
        // The failed statement also spoils the open transaction, so the link is not used again and
        // the checks that follow go through the owner.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, link.query(sql));
        QCOMPARE(cluster->sql(QStringLiteral("r11plant"), kStoredCount), before);
        // Asked after each of the statements, though only the insert could make it differ from 0.
        QCOMPARE(cluster->sql(QStringLiteral("r11plant"),
                     QStringLiteral("SELECT count(*) FROM r11_data.talvex__usuario_empresa WHERE codigo_empresa = 9")),
            QStringLiteral("0"));
        // Through the tool, as the user.
        const Run dropped = runTool(
            kPlantTool, {QStringLiteral("query"), server, QStringLiteral("--user"), QStringLiteral("demo"), sql});
        // The tool enables the role itself, so the same statement is refused on the way a user
        // would really take.
        QCOMPARE(dropped.exitCode, 1);
        QCOMPARE(cluster->sql(QStringLiteral("r11plant"), kStoredCount), before);
    }

    void queryRunsWithTheServersTimeLimit()
    {
        // The time covers the tool's start and login too. The query would sleep 30 seconds and the
        // limit is 1, so ending below 20 can only mean that it was cut short.
        QElapsedTimer timer;
        timer.start();
        const Run r = runTool(kPlantTool,
            {QStringLiteral("query"), server, QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("--time-limit"), QStringLiteral("1"), QStringLiteral("SELECT PG_SLEEP(30) FROM DUAL")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("statement timeout"), r.err.constData());
        QVERIFY(timer.elapsed() < 20000);
        // A common query with no limit given must still work, so the refusal above is due to the
        // limit.
        const Run ok = runTool(kPlantTool,
            {QStringLiteral("query"), server, QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("SELECT COUNT(*) N FROM TALVEX_PEC.LOTE_ABATE L WHERE L.DATA = '05/03/2024'")});
        QVERIFY2(ok.exitCode == 0, ok.err.constData());
        // The output is the header and the number: from "N\n75\n", mid(2) drops "N\n" and trimming
        // leaves "75".
        QVERIFY2(ok.out.startsWith("N\n") && ok.out.mid(2).trimmed().toInt() > 0, ok.out.constData());
    }

    void administrationWorksThroughTheServersRoles()
    {
        QProcessEnvironment env;
        const QString owner = ownerAddress();
        // The address goes in right after the command: grant, ana, 3 becomes grant, the address,
        // ana, 3. The list must not be empty, as its first item is the command.
        auto admin = [&](const QStringList &args) {
            return runTool(kPlantTool, QStringList {args.first(), owner} + args.mid(1));
        };
        // The tool takes the new password from the environment it inherits from this process. It
        // is removed straight after the call so that later tools do not inherit it.
        qputenv("R11_NEW_PASSWORD", "senha da ana");
        const Run added = admin({QStringLiteral("user-add"), QStringLiteral("Ana"), QStringLiteral("2")});
        qunsetenv("R11_NEW_PASSWORD");
        QVERIFY2(added.exitCode == 0, added.err.constData());
        QVERIFY(admin({QStringLiteral("users")}).out.contains("ANA: 2\n"));
        // The plant's users only: not the superuser, who holds every role.
        QCOMPARE(admin({QStringLiteral("users")}).out, QByteArray("ANA: 2\nDEMO: 1, 2, 3, 4\n"));
        // The user was added as Ana and is listed as ANA. Adding ana must be refused, so the case
        // of the letters does not make a second user.
        const Run again = admin({QStringLiteral("user-add"), QStringLiteral("ana"), QStringLiteral("2")});
        QCOMPARE(again.exitCode, 1);
        // Company 3 is given before 2 is taken, so the user is never left without one. The list
        // after it must show the outcome of both.
        QVERIFY(admin({QStringLiteral("grant"), QStringLiteral("ana"), QStringLiteral("3")}).exitCode == 0);
        QVERIFY(admin({QStringLiteral("revoke"), QStringLiteral("ana"), QStringLiteral("2")}).exitCode == 0);
        QVERIFY(admin({QStringLiteral("users")}).out.contains("ANA: 3\n"));
        // The new user sees the lines of company 3 only.
        const Run lines = runTool(kPlantTool,
            {QStringLiteral("query"), server, QStringLiteral("--user"), QStringLiteral("ana"),
                reports::statements::lineList().join(QLatin1Char('\n'))},
            QStringLiteral("senha da ana"));
        QVERIFY2(lines.exitCode == 0, lines.err.constData());
        // mid(1) skips the header, and the empty piece after the last line break is passed over.
        // The second cell of each row is the company's code.
        for (const QByteArray &row : lines.out.split('\n').mid(1))
            if (!row.isEmpty())
                QVERIFY2(row.split(',').value(1) == "3", row.constData());
        // The tool administers the plant's users only.
        const Run notPlant = admin({QStringLiteral("user-remove"), QStringLiteral("postgres")});
        QCOMPARE(notPlant.exitCode, 1);
        QVERIFY(admin({QStringLiteral("user-remove"), QStringLiteral("ana")}).exitCode == 0);
        QVERIFY(!admin({QStringLiteral("users")}).out.contains("ANA"));
        // The user is a role of the server, stored in lower case. Being gone from the tool's list
        // is not enough; the login itself must have been dropped.
        QCOMPARE(cluster->sql(
                     QStringLiteral("r11plant"), QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'ana'")),
            QStringLiteral("0"));
    }

    void twentyRunsAtOnceGiveTheLoneRunsRows()
    {
        const QStringList args {QStringLiteral("--server"), server, QStringLiteral("--user"), QStringLiteral("demo"),
            QStringLiteral("--line"), QString::number(lines.first()), QStringLiteral("--date"), kDays.at(1),
            QStringLiteral("--csv"), QStringLiteral("-")};
        // One run by itself gives the expected bytes, and must have several rows for the
        // comparison to say something.
        const Run lone = runTool(kReportTool, args);
        QCOMPARE(lone.exitCode, 0);
        QVERIFY(lone.out.count('\n') > 5);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
        // A QProcess can be neither copied nor moved, so the vector holds pointers and may grow
        // while earlier processes run.
        std::vector<std::unique_ptr<QProcess>> runs;
        // All are started before any is waited for; waiting inside this loop would run them one
        // after another.
        for (int i = 0; i < 20; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessEnvironment(env);
            runs.back()->start(kReportTool, args);
        }
        for (auto &p : runs) {
            QVERIFY(p->waitForFinished(180000));
            QCOMPARE(p->exitCode(), 0);
            // Each run is compared whole with the lone one, so rows lost, repeated or taken from
            // another session's lists would show.
            QCOMPARE(p->readAllStandardOutput(), lone.out);
        }
    }

    // The report run of a window that stays open: its session killed by the
    // server, then the whole server restarted, between runs.
    void lostSessionsAreSetUpAgain()
    {
        // Company 2 and not the default 1, so that a session set up again without the login's
        // company can be told from a right one.
        LibrarySession window(server, QStringLiteral("2"));
        data::Connection &connection = window.connection();
        const QDate day = QDate::fromString(kDays.at(2), QStringLiteral("dd/MM/yyyy"));
        const QStringList expected = reportRows(connection, lines.last(), day);
        QVERIFY(expected.size() > 1);
        // The number of connections is taken after the first report, once the session is open, so
        // what is added later counts reconnections alone.
        const int connects = connection.connectCount();

        // The answer must be exactly 1: the window's session was there and was ended, and no
        // earlier test left a demo session open.
        QCOMPARE(
            cluster->sql(QStringLiteral("postgres"),
                QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = 'demo'")),
            QStringLiteral("1"));
        // Nothing is told to the connection beforehand. The run meets the dead session by itself
        // and must still give the same rows, with no error reaching the caller.
        QCOMPARE(reportRows(connection, lines.last(), day), expected);
        QCOMPARE(connection.connectCount(), connects + 1);
        // The session set-up ran again: the parameter text's company is current.
        QCOMPARE(query(connection, QStringLiteral("SELECT TALVEX.PKG_TALVEX.GET_EMPRESA E FROM DUAL")),
            QStringList {QStringLiteral("E=2")});

        // A restart ends all sessions and refuses new ones for a while, a harder loss than one
        // ended session. restart() gives success only as its result, so it is checked before going
        // on.
        QVERIFY2(cluster->restart(), qPrintable(cluster->error()));
        QCOMPARE(reportRows(connection, lines.last(), day), expected);
        // The count is from the start of the test: one for the ended session and one for the
        // restart, so neither loss cost more than one connection.
        QCOMPARE(connection.connectCount(), connects + 2);
    }

    // The CSV streamed from a session the server ended: the work runs once
    // more on a new session, the report's statement once, and the CSV is the
    // lone run's.
    void aStreamedCsvAfterALostSessionRunsOnceMore()
    {
        LibrarySession window(server, QStringLiteral("2"));
        data::Connection &connection = window.connection();
        const QDate day = QDate::fromString(kDays.at(1), QStringLiteral("dd/MM/yyyy"));
        // Each call makes a new run and a new buffer on the same connection, so what the two calls
        // share is the session alone.
        const auto csvOf = [&] {
            reports::ReportRun run(connection);
            run.data.openLineList();
            if (!run.data.locateLine(lines.first()))
                return QByteArray("no line");
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            reports::CsvWriter writer(out);
            // The rows go straight to the writer and are not kept in a dataset, so work done twice
            // could write twice, unlike in reportRows.
            run.readRows({double(lines.first()), day, {}, {}}, writer);
            return out.data();
        };
        const QByteArray expected = csvOf();
        QVERIFY(expected.count('\n') > 2);
        const int connects = connection.connectCount();
        cluster->sql(QStringLiteral("postgres"),
            QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = 'demo'"));
        QByteArray again;
        // An error that reached this point would end the test with little said, so it is caught
        // and its message shown.
        try {
            again = csvOf();
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message()));
        }
        // A second header or repeated rows in the buffer would make the two differ, so equality
        // shows that the new try wrote the report once.
        QCOMPARE(again, expected);
        QCOMPARE(connection.connectCount(), connects + 1);
    }

    // A foreign host whose session the server ends: SetEmpresa reconnects.
    void foreignHostReconnects()
    {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
        host.setProcessEnvironment(env);
        // The host program and the library it loads are given by the build as text macros. The
        // host gets the address, the user and the company, and the passwords come through the
        // environment.
        host.start(QStringLiteral(R11_SERVER_HOST),
            {QStringLiteral(R11PH_LIBRARY), server, QStringLiteral("demo"), QStringLiteral("3")});
        QVERIFY(host.waitForStarted());
        QByteArray said;
        // The output can arrive in pieces, so each turn adds to said before looking for the word.
        // The wait also ends if the host stops, which saves waiting out the full minute; the next
        // check tells the two cases apart.
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += host.readAllStandardOutput()).contains("conectado") || host.state() != QProcess::Running, 60000);
        QVERIFY2(host.state() == QProcess::Running, host.readAllStandardError().constData());
        // This counts on a single demo session, the host's; a second one would put two numbers in
        // the answer.
        const QString pid = cluster->sql(
            QStringLiteral("postgres"), QStringLiteral("SELECT pid FROM pg_stat_activity WHERE usename = 'demo'"));
        QVERIFY(!pid.isEmpty());
        // The session is ended while the host still waits for input, so the loss falls between two
        // of its calls. The line break that lets it go on must come after this.
        QCOMPARE(cluster->sql(QStringLiteral("postgres"), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)),
            QStringLiteral("t"));
        host.write("\n");
        // Closing the channel gives the host the end of its input, so it cannot wait for more.
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(60000));
        const QByteArray err = host.readAllStandardError();
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, err.constData());
        // Both parts of the output are searched, since the last word may have been read together
        // with the first ones.
        QVERIFY((said + host.readAllStandardOutput()).contains("fim"));
    }
};

// Unlike the test of the messages, this one needs an application object, for the processes it runs
// and waits for with events.
QTEST_MAIN(ServerPlantTest)
#include "tst_serverplant.moc"

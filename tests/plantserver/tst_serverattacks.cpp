// The plant on a PostgreSQL server against a hostile plant user (their own
// login and password, not the role's) and a hostile workstation that names
// the server: each case is an attack that worked once.
#include "base/errors.h"
#include "plantserver/serverlink.h"
#include "servertool.h"
#include "support/pgcluster.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace r11;
using test::kPlantTool;
using test::kReportTool;
using test::runTool;
using Run = test::ToolRun;

namespace {

const QString kDemoPassword = QStringLiteral("senha do demo");
const QString kEvaPassword = QStringLiteral("senha da eva");
const QString kRolePassword = QStringLiteral("papel-da-planta-1");
const QString kOtherRolePassword = QStringLiteral("papel-da-planta-2");
const QStringList kDemoOptions {QStringLiteral("--carcasses"), QStringLiteral("400"), QStringLiteral("--days"),
    QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("5")};
const QString kDay = QStringLiteral("04/03/2024");

// A server that speaks just enough of the protocol to be asked: no TLS, and
// cleartext passwords, please. It keeps every byte a client sends it.
class FalseServer : public QObject {
public:
    explicit FalseServer(const QString &socketFolder)
    {
        tcp_.listen(QHostAddress::LocalHost);
        connect(&tcp_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = tcp_.nextPendingConnection())
                serve(s);
        });
        local_.setSocketOptions(QLocalServer::WorldAccessOption);
        local_.listen(socketFolder + QStringLiteral("/.s.PGSQL.5432"));
        connect(&local_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = local_.nextPendingConnection())
                serve(s);
        });
    }
    bool listening() const { return tcp_.isListening() && local_.isListening(); }
    quint16 port() const { return tcp_.serverPort(); }
    QByteArray received;

private:
    void serve(QIODevice *client)
    {
        connect(client, &QIODevice::readyRead, this, [this, client] {
            const QByteArray bytes = client->readAll();
            received += bytes;
            // An SSL request (8 bytes, code 80877103) is answered "no", a
            // startup with "send your password", and what follows with the end.
            if (bytes.size() >= 8 && qFromBigEndian<quint32>(bytes.constData() + 4) == 80877103u)
                client->write("N");
            else if (!bytes.startsWith('p'))
                client->write(QByteArray("R\0\0\0\x08\0\0\0\x03", 9));
            else
                client->close();
        });
    }
    QTcpServer tcp_;
    QLocalServer local_;
};

} // namespace

class ServerAttacksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PgCluster> cluster;
    QString plant; // the plug-in's address of plant 1
    QString otherPlant;
    int line = 0;

    QString owner(const QString &database) const { return cluster->address(database, QStringLiteral("postgres")); }
    Run admin(const QString &database, const QStringList &args, const QString &newPassword = QString())
    {
        QMap<QString, QString> env;
        if (!newPassword.isEmpty())
            env.insert(QStringLiteral("R11_NEW_PASSWORD"), newPassword);
        return runTool(kPlantTool, QStringList {args.first(), owner(database)} + args.mid(1), env);
    }
    Run report(const QString &address, const QString &user, const QString &password, const QString &rolePassword)
    {
        return runTool(kReportTool,
            {QStringLiteral("--server"), address, QStringLiteral("--user"), user, QStringLiteral("--line"),
                QString::number(line), QStringLiteral("--date"), kDay, QStringLiteral("--csv"), QStringLiteral("-")},
            {{QStringLiteral("R11_PASSWORD"), password}, {QStringLiteral("R11_ROLE_PASSWORD"), rolePassword}});
    }
    // A session of a plant user of their own, outside the plug-in, as psql would open it.
    std::unique_ptr<plantserver::ServerLink> loginAs(
        const QString &user, const QString &password, const QString &database = QStringLiteral("r11plant"))
    {
        return std::make_unique<plantserver::ServerLink>(QStringLiteral("host='%1' dbname='%2' user=%3 password='%4'")
                                                             .arg(cluster->socketFolder(), database, user, password)
                                                             .toUtf8());
    }
    QString valueAs(plantserver::ServerLink &link, const QString &sql)
    {
        const QList<plantserver::ServerLink::Row> rows = link.query(sql);
        return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first().value_or(QString());
    }

private slots:
    void initTestCase()
    {
        if (const QString why = test::PgCluster::unavailable(); !why.isEmpty())
            QFAIL(qPrintable(why + QStringLiteral(" (scripts/install-deps.sh test installs it)")));
        cluster = std::make_unique<test::PgCluster>();
        QVERIFY2(cluster->error().isEmpty(), qPrintable(cluster->error()));
        // Every statement and its values in the log, with their plans: what a
        // plant's audit set-up keeps, where no password may ever appear.
        const auto set = [&](const char *setting) {
            cluster->sql(QStringLiteral("postgres"), QStringLiteral("ALTER SYSTEM SET %1").arg(QLatin1String(setting)));
        };
        for (const char *setting : {"shared_preload_libraries = pg_stat_statements, auto_explain",
                 "log_statement = 'all'", "log_min_duration_statement = 0", "log_parameter_max_length = -1"})
            set(setting);
        QVERIFY2(cluster->restart(), qPrintable(cluster->error()));
        for (const char *setting : {"auto_explain.log_min_duration = 0", "auto_explain.log_nested_statements = on",
                 "pg_stat_statements.track = 'all'"})
            set(setting);
        cluster->sql(QStringLiteral("postgres"), QStringLiteral("SELECT pg_reload_conf()"));
        for (const QString &database : {QStringLiteral("r11plant"), QStringLiteral("r11plant2")}) {
            cluster->sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
            cluster->sql(database, QStringLiteral("CREATE EXTENSION pg_stat_statements"));
        }
        plant = cluster->address(QStringLiteral("r11plant"));
        otherPlant = cluster->address(QStringLiteral("r11plant2"));

        const QMap<QString, QString> first {{QStringLiteral("R11_PASSWORD"), kDemoPassword},
            {QStringLiteral("R11_ROLE_PASSWORD"), QStringLiteral("papel provisório")}};
        const Run made = runTool(kPlantTool,
            QStringList {QStringLiteral("create"), owner(QStringLiteral("r11plant"))} + kDemoOptions, first);
        QVERIFY2(made.exitCode == 0, made.err.constData());
        line = test::firstSlaughterLine(made.out).toInt();
        QVERIFY2(line > 0, made.out.constData());
        const Run changed = admin(QStringLiteral("r11plant"), {QStringLiteral("role-password")}, kRolePassword);
        QVERIFY2(changed.exitCode == 0, changed.err.constData());
        const Run second = runTool(kPlantTool,
            QStringList {QStringLiteral("create"), owner(QStringLiteral("r11plant2"))} + kDemoOptions,
            {{QStringLiteral("R11_PASSWORD"), kDemoPassword},
                {QStringLiteral("R11_ROLE_PASSWORD"), kOtherRolePassword}});
        QVERIFY2(second.exitCode == 0, second.err.constData());
        const Run eva = admin(QStringLiteral("r11plant"),
            {QStringLiteral("user-add"), QStringLiteral("eva"), QStringLiteral("1")}, kEvaPassword);
        QVERIFY2(eva.exitCode == 0, eva.err.constData());
    }

    // orafce's dbms_alert.signal ran a user's trigger as the superuser. Now
    // nothing a plant user may call runs with another's rights but the
    // plant's own functions, each with a path no user object can enter.
    void onlyThePlantsFunctionsRunWithOthersRights()
    {
        const auto eva = loginAs(QStringLiteral("eva"), kEvaPassword);
        const QString found = valueAs(*eva,
            QStringLiteral(
                "SELECT string_agg(p.oid::regprocedure::text || ' ' || coalesce(array_to_string(p.proconfig, "
                "';'), '-'), E'\\n' ORDER BY 1) FROM pg_proc p WHERE p.prosecdef AND p.proowner <> "
                "(SELECT oid FROM pg_roles WHERE rolname = current_user) AND has_function_privilege(p.oid, "
                "'EXECUTE') AND has_schema_privilege(p.pronamespace, 'USAGE')"));
        const QStringList functions = found.split(QLatin1Char('\n'));
        QVERIFY2(functions.size() >= 3 && found.contains(QStringLiteral("r11.r11_set_role(")), qPrintable(found));
        for (const QString &f : functions)
            QVERIFY2(f.startsWith(QStringLiteral("r11."))
                    && f.endsWith(QStringLiteral(" search_path=pg_catalog, r11, pg_temp")),
                qPrintable(f));
        QCOMPARE(valueAs(*eva, QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'orafce'")),
            QStringLiteral("0"));
        // pgcrypto is the plant's: out of a plant user's sight.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, eva->query(QStringLiteral("SELECT r11_private.gen_random_bytes(4)")));
    }

    // An operator of a user's own, its estimator shown the planner's
    // statistics of the rows behind the views, gave their most common values
    // (producers' names, CPF/CNPJ numbers). A member makes no object to
    // carry it: no temporary one, none in any schema.
    void aMemberMakesNoObjectToReadTheStatistics_data()
    {
        QTest::addColumn<QString>("sql");
        const QString leak = QStringLiteral("CREATE FUNCTION %1.leak(text, text) RETURNS bool LANGUAGE plpgsql AS "
                                            "$$ BEGIN RAISE NOTICE 'leak %', $1; RETURN true; END $$");
        QTest::newRow("a temporary function") << leak.arg(QStringLiteral("pg_temp"));
        QTest::newRow("a function in public") << leak.arg(QStringLiteral("public"));
        QTest::newRow("a temporary table") << QStringLiteral("CREATE TEMPORARY TABLE ora_alerts (x text)");
        QTest::newRow("a schema of its own") << QStringLiteral("CREATE SCHEMA eva");
    }
    void aMemberMakesNoObjectToReadTheStatistics()
    {
        QFETCH(QString, sql);
        const auto eva = loginAs(QStringLiteral("eva"), kEvaPassword);
        try {
            eva->execute(sql);
            QFAIL("made");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("permission denied")), qPrintable(e.message()));
        }
    }

    // A proof of the role seen in the log is worth nothing in another session.
    void aLoggedProofIsNoKey()
    {
        const Run ok = report(plant, QStringLiteral("eva"), kEvaPassword, kRolePassword);
        QVERIFY2(ok.exitCode == 0 && ok.out.count('\n') > 1, ok.err.constData());
        // The last proof's values, as the log shows them.
        const QByteArray log = cluster->log();
        const QByteArray mark = "$1 = 'TALVEX_USER', $2 = '";
        const qsizetype at = log.lastIndexOf(mark);
        QVERIFY2(at > 0, "the log shows the proofs' values");
        const QByteArray values = log.mid(at + mark.size(), 200);
        const QString nonce = QString::fromLatin1(values.left(96));
        const qsizetype proofAt = values.indexOf("$3 = '");
        QVERIFY(proofAt > 0);
        const QString proof = QString::fromLatin1(values.mid(proofAt + 6, 64));
        const auto eva = loginAs(QStringLiteral("eva"), kEvaPassword);
        try {
            eva->query(QStringLiteral("SELECT r11.r11_set_role('TALVEX_USER', $1, $2)"), {nonce, proof});
            QFAIL("a proof of another session enabled the role");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("Senha inválida")), qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, eva->query(QStringLiteral("SELECT count(*) FROM talvex_pec.lote_abate")));
    }

    // Nor is a resume token seen in the log: it enables the role again only
    // on the server connection it was given on.
    void aLoggedResumeTokenIsNoKey()
    {
        const Run ok = report(plant, QStringLiteral("eva"), kEvaPassword, kRolePassword);
        QVERIFY2(ok.exitCode == 0, ok.err.constData());
        const QByteArray log = cluster->log();
        // The last call logged with its value (the plans' lines show the text alone).
        qsizetype at = -1;
        for (qsizetype call = log.lastIndexOf("r11_resume_role($1)"); call > 0 && at < 0;
             call = log.lastIndexOf("r11_resume_role($1)", call - 1)) {
            const qsizetype value = log.indexOf("parameters: $1 = '", call);
            if (value > 0 && value - call < 200)
                at = value + 12;
        }
        QVERIFY2(at > 0, "the log shows the resume calls' values");
        const QString token = QString::fromLatin1(log.mid(at + 6, 96));
        const auto eva = loginAs(QStringLiteral("eva"), kEvaPassword);
        eva->execute(QStringLiteral("BEGIN"));
        try {
            eva->query(QStringLiteral("SELECT r11.r11_resume_role($1)"), {token});
            QFAIL("a token of another session enabled the role");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("passou para outra conexão")), qPrintable(e.message()));
        }
        eva->execute(QStringLiteral("ROLLBACK"));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, eva->query(QStringLiteral("SELECT count(*) FROM talvex_pec.lote_abate")));
    }

    void oneStatementAndItsTimeLimitOnTheServer_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("a statement hidden after E'\\''") << QStringLiteral(
            "SELECT E'\\'' AS A FROM DUAL; SELECT SET_CONFIG('statement_timeout', '0', false) FROM "
            "DUAL; SELECT PG_SLEEP(30) FROM DUAL --'") << QStringLiteral("Só um comando SQL");
        QTest::newRow("the limit turned off inside the statement") << QStringLiteral(
            "SELECT PG_SLEEP(CASE WHEN SET_CONFIG('statement_timeout', '0', false) = '0' THEN 30 "
            "END) FROM DUAL") << QStringLiteral("statement timeout");
    }
    void oneStatementAndItsTimeLimitOnTheServer()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        const Run r = runTool(kPlantTool,
            {QStringLiteral("query"), plant, QStringLiteral("--user"), QStringLiteral("eva"),
                QStringLiteral("--time-limit"), QStringLiteral("1"), sql},
            {{QStringLiteral("R11_PASSWORD"), kEvaPassword}, {QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword}});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        // Nothing of it runs on after the tool.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return cluster->sql(QStringLiteral("postgres"),
                           QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'eva'"))
                    == QLatin1String("0");
            },
            5000));
    }

    // What one member may take of the server, and a lock that is waited for a bounded time.
    void aMemberTakesABoundedShare()
    {
        QCOMPARE(cluster->sql(QStringLiteral("postgres"),
                     QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'eva'")),
            QStringLiteral("25"));
        const auto eva = loginAs(QStringLiteral("eva"), kEvaPassword);
        QCOMPARE(valueAs(*eva, QStringLiteral("SHOW temp_file_limit")), QStringLiteral("1GB"));
        QCOMPARE(valueAs(*eva, QStringLiteral("SHOW idle_in_transaction_session_timeout")), QStringLiteral("5min"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, eva->execute(QStringLiteral("SET temp_file_limit = -1")));

        const auto locker = loginAs(QStringLiteral("postgres"), QString());
        locker->execute(
            QStringLiteral("BEGIN; LOCK TABLE r11_data.talvex_pec__registro_abate IN ACCESS EXCLUSIVE MODE"));
        const Run waited = report(plant, QStringLiteral("eva"), kEvaPassword, kRolePassword);
        locker->execute(QStringLiteral("ROLLBACK"));
        QCOMPARE(waited.exitCode, 1);
        QVERIFY2(waited.err.contains("esperou 10 s por uma tabela da planta"), waited.err.constData());
    }

    // Each plant on a cluster keeps its own users.
    void plantsOnOneClusterKeepTheirOwnUsers()
    {
        QCOMPARE(admin(QStringLiteral("r11plant2"), {QStringLiteral("users")}).out, QByteArray("DEMO: 1, 2, 3, 4\n"));
        const Run notHers = admin(QStringLiteral("r11plant2"), {QStringLiteral("user-password"), QStringLiteral("eva")},
            QStringLiteral("outra"));
        QCOMPARE(notHers.exitCode, 1);
        QVERIFY2(notHers.err.contains("Usuário não encontrado"), notHers.err.constData());
        // Plant 1's member gets no session on plant 2's database, whatever role password she has.
        const Run away = report(otherPlant, QStringLiteral("eva"), kEvaPassword, kOtherRolePassword);
        QCOMPARE(away.exitCode, 1);
        QVERIFY2(away.err.contains("r11plant2"), away.err.constData());
        QVERIFY(away.out.isEmpty());
        // A shared login leaves one plant only.
        const Run shared = admin(
            QStringLiteral("r11plant2"), {QStringLiteral("user-password"), QStringLiteral("demo")}, kDemoPassword);
        QVERIFY2(shared.exitCode == 0 && shared.out.contains("também de outra planta"), shared.out.constData());
        const Run left = admin(QStringLiteral("r11plant2"), {QStringLiteral("user-remove"), QStringLiteral("demo")});
        QVERIFY2(left.exitCode == 0 && left.out.contains("removido desta planta"), left.out.constData());
        QVERIFY(admin(QStringLiteral("r11plant"), {QStringLiteral("users")}).out.contains("DEMO: 1, 2, 3, 4\n"));
        QCOMPARE(report(plant, QStringLiteral("demo"), kDemoPassword, kRolePassword).exitCode, 0);
        QCOMPARE(report(otherPlant, QStringLiteral("demo"), kDemoPassword, kOtherRolePassword).exitCode, 1);
    }

    // Guesses of the role password: counted whatever becomes of their
    // transaction, in the log, and slowed past a few.
    void onlineGuessesAreCountedAndSlowed()
    {
        const auto eva = loginAs(QStringLiteral("eva"), kEvaPassword);
        const QString guess
            = QStringLiteral("SELECT r11.r11_set_role('TALVEX_USER', repeat('0', 96), repeat('0', 64))");
        eva->execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < 3; ++i)
            eva->execute(QStringLiteral("DO $$ BEGIN PERFORM r11.r11_set_role('TALVEX_USER', repeat('0', 96), "
                                        "repeat('0', 64)); EXCEPTION WHEN OTHERS THEN NULL; END $$"));
        eva->execute(QStringLiteral("ROLLBACK"));
        QVERIFY2(
            admin(QStringLiteral("r11plant"), {QStringLiteral("users")}).out.contains("EVA: 1 (3 tentativas erradas"),
            admin(QStringLiteral("r11plant"), {QStringLiteral("users")}).out.constData());
        QVERIFY(cluster->log().contains("prova errada da senha do papel TALVEX_USER pelo usuário eva"));
        // The next try waits before its proof is looked at: cut short, it learns nothing.
        eva->execute(QStringLiteral("SET statement_timeout = '300ms'"));
        try {
            eva->query(guess);
            QFAIL("a fourth guess was answered at once");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("statement timeout")), qPrintable(e.message()));
        }
        // The right password still gets in, and the count starts again.
        QCOMPARE(report(plant, QStringLiteral("eva"), kEvaPassword, kRolePassword).exitCode, 0);
        QVERIFY(admin(QStringLiteral("r11plant"), {QStringLiteral("users")}).out.contains("EVA: 1\n"));
    }

    // No password, nor anything that replays the role, in the log, the
    // statement statistics or the activity view.
    void noSecretInTheServersRecords()
    {
        for (int i = 0; i < 20; ++i)
            QCOMPARE(report(plant, QStringLiteral("demo"), kDemoPassword, kRolePassword).exitCode, 0);
        const Run wrong = report(plant, QStringLiteral("demo"), kDemoPassword, QStringLiteral("papel errado"));
        QCOMPARE(wrong.exitCode, 1);
        const QByteArray log = cluster->log();
        QVERIFY2(log.contains("r11_set_role") && log.contains("duration:"), "the log holds the statements");
        QString statements;
        for (const QString &database : {QStringLiteral("r11plant"), QStringLiteral("r11plant2")})
            statements
                += cluster->sql(database, QStringLiteral("SELECT string_agg(query, E'\\n') FROM pg_stat_statements"));
        const QString activity = cluster->sql(QStringLiteral("postgres"),
            QStringLiteral("SELECT string_agg(coalesce(query, ''), E'\\n') FROM pg_stat_activity"));
        for (const QString &secret : {kRolePassword, kOtherRolePassword, QStringLiteral("papel provisório"),
                 QStringLiteral("papel errado"), kDemoPassword, kEvaPassword}) {
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!statements.contains(secret), qPrintable(secret));
            QVERIFY2(!activity.contains(secret), qPrintable(secret));
        }
    }

    // A false server named in SERVER NAME, on a socket or over TCP, asks for
    // the password in clear: it gets neither secret, and the program says why.
    void aFalseServerGetsNoSecret_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::newRow("a Unix socket") << true;
        QTest::newRow("TCP") << false;
    }
    void aFalseServerGetsNoSecret()
    {
        QFETCH(bool, socket);
        QTemporaryDir folder;
        FalseServer fake(folder.path());
        QVERIFY(fake.listening());
        const QString address = socket ? QStringLiteral("postgresql:///r11plant?host=%1").arg(folder.path())
                                       : QStringLiteral("postgresql://localhost:%1/r11plant").arg(fake.port());
        const Run r = report(address, QStringLiteral("demo"), kDemoPassword, kRolePassword);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(socket ? "requirepeer" : "SSL"), r.err.constData());
        QVERIFY2(!fake.received.contains(kDemoPassword.toUtf8()), fake.received.constData());
        QVERIFY(!fake.received.contains(kRolePassword.toUtf8()));
        // An address that asks for less gets it, and is told so.
        const Run weak = report(address + QLatin1String(socket ? "&requirepeer=" : "?sslmode=disable"),
            QStringLiteral("demo"), kDemoPassword, kRolePassword);
        QCOMPARE(weak.exitCode, 1);
        QVERIFY2(weak.err.contains("pede menos segurança"), weak.err.constData());
        QVERIFY(!fake.received.contains(kRolePassword.toUtf8()));
    }

    // The client library's environment sets nothing up behind the address.
    void theEnvironmentChangesNoSession()
    {
        qputenv("PGOPTIONS", "-c search_path=evil -c statement_timeout=1");
        const Run r = report(plant, QStringLiteral("demo"), kDemoPassword, kRolePassword);
        qunsetenv("PGOPTIONS");
        QVERIFY2(r.exitCode == 0 && r.out.count('\n') > 1, r.err.constData());
    }

    void cleanupTestCase() { cluster.reset(); }
};

QTEST_GUILESS_MAIN(ServerAttacksTest)
#include "tst_serverattacks.moc"

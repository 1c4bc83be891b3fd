// A network that stops answering between a workstation and the plant's
// server: a proxy that passes bytes on until it sees a given text, then
// forwards nothing and closes nothing. Every wait ends, with a Portuguese
// message, nothing written, and the session usable again.
#include "base/errors.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "plantdb/plantdialect.h"
#include "plantserver/serverdialect.h"
#include "servertool.h"
#include "session/sessionmodule.h"
#include "support/pgcluster.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

using namespace r11;
using test::kPlantTool;
using test::kReportTool;
using Run = test::ToolRun;

namespace {

const QString kUserPassword = QStringLiteral("senha do demo");
const QString kRolePassword = QStringLiteral("senha do papel");
// Only the report's statement reads the chamber openings' items.
const QByteArray kReportMark = "HISTORICO_ABERTURA_CAMARA_ITEM";

// TCP on one side, the cluster's Unix socket on the other.
class FreezingProxy : public QObject {
public:
    FreezingProxy(const QString &socketFolder, QByteArray freezeAt)
        : socket_(socketFolder + QStringLiteral("/.s.PGSQL.5432")), freezeAt_(std::move(freezeAt))
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = server_.nextPendingConnection())
                relay(client);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    std::atomic_bool froze {false};

private:
    void relay(QTcpSocket *client)
    {
        auto *upstream = new QLocalSocket(client);
        auto frozen = std::make_shared<bool>(false);
        if (freezeAt_ == "*")
            *frozen = true; // forwards nothing from the first byte
        else
            upstream->connectToServer(socket_);
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, frozen] {
            if (*frozen)
                return; // read nothing more: the client's bytes wait in its own buffers
            const QByteArray bytes = client->readAll();
            if (!freezeAt_.isEmpty() && bytes.contains(freezeAt_)) {
                *frozen = true;
                froze = true;
                return;
            }
            upstream->write(bytes);
        });
        connect(upstream, &QLocalSocket::readyRead, this, [client, upstream, frozen] {
            if (!*frozen)
                client->write(upstream->readAll());
        });
    }
    QTcpServer server_;
    QString socket_;
    QByteArray freezeAt_;
};

// A tool with the plant's passwords and the given variables.
test::ToolRun runTool(const QString &program, const QStringList &args, QMap<QString, QString> more = {})
{
    more.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
    more.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
    return test::runTool(program, args, more);
}

} // namespace

class ServerStallsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PgCluster> cluster;
    QTemporaryDir work;
    int line = 0;

    QString through(const FreezingProxy &proxy, const QString &extra = QString()) const
    {
        return QStringLiteral("postgresql://127.0.0.1:%1/r11plant?sslmode=disable%2").arg(proxy.port()).arg(extra);
    }
    QStringList reportArgs(const QString &address, const QString &csv) const
    {
        return {QStringLiteral("--server"), address, QStringLiteral("--user"), QStringLiteral("demo"),
            QStringLiteral("--line"), QString::number(line), QStringLiteral("--date"), QStringLiteral("04/03/2024"),
            QStringLiteral("--csv"), csv};
    }

private slots:
    void initTestCase()
    {
        if (const QString why = test::PgCluster::unavailable(); !why.isEmpty())
            QFAIL(qPrintable(why + QStringLiteral(" (scripts/install-deps.sh test installs it)")));
        plantdb::install();
        plantserver::install();
        test::SmallServerPlant plant = test::startSmallServerPlant(
            {{QStringLiteral("R11_PASSWORD"), kUserPassword}, {QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword}});
        QVERIFY2(plant.error.isEmpty(), qPrintable(plant.error));
        cluster = std::move(plant.cluster);
        line = plant.line;
    }

    void aProxyThatForwardsEverythingIsNoStall()
    {
        FreezingProxy proxy(cluster->socketFolder(), QByteArray());
        const QString csv = work.filePath(QStringLiteral("whole.csv"));
        const Run r = runTool(kReportTool, reportArgs(through(proxy), csv));
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(QFile(csv).size() > 100);
    }

    // Frozen before the server said a word, and frozen in the middle of a run.
    void everyWaitEnds_data()
    {
        QTest::addColumn<QByteArray>("freezeAt");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("message");
        QTest::newRow("connecting") << QByteArray("*") << QStringLiteral("&connect_timeout=2")
                                    << QStringLiteral("Não foi possível conectar ao servidor PostgreSQL");
        QTest::newRow("the report's statement")
            << kReportMark << QString() << QStringLiteral("O servidor PostgreSQL não respondeu em 7 s");
    }
    void everyWaitEnds()
    {
        QFETCH(QByteArray, freezeAt);
        QFETCH(QString, extra);
        QFETCH(QString, message);
        FreezingProxy proxy(cluster->socketFolder(), freezeAt);
        const QString csv = work.filePath(QStringLiteral("stalled.csv"));
        const Run r = runTool(kReportTool, reportArgs(through(proxy, extra), csv),
            {{QStringLiteral("R11_STATEMENT_TIMEOUT"), QStringLiteral("2")}});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        QVERIFY(!QFile::exists(csv));
    }

    // The plug-in's session after a statement given up on: the next one
    // makes a new session and gets its answer. The library runs in a thread
    // of its own, the proxy in this one's event loop.
    void theSessionIsUsableAfterwards()
    {
        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        qputenv("R11_STATEMENT_TIMEOUT", "1");
        FreezingProxy proxy(cluster->socketFolder(), "PG_SLEEP");
        QString stalledSaid;
        int lines = -1;
        std::atomic_bool done {false};
        std::thread library([&] {
            session::SessionModule module;
            session::setLogin(
                module.connection, {through(proxy), QStringLiteral("demo"), kUserPassword, QStringLiteral("1")});
            data::Statement stalled(module.connection);
            stalled.setText(QStringLiteral("SELECT PG_SLEEP(0) FROM DUAL"));
            try {
                stalled.execute();
            } catch (const Error &e) {
                stalledSaid = e.message();
            }
            try {
                data::Statement next(module.connection);
                next.setText(QStringLiteral("SELECT COUNT(*) N FROM TALVEX_PCP.LINHA_PRODUCAO"));
                data::Dataset rows;
                next.fill(rows);
                lines = rows.value(0).toInt();
            } catch (const Error &e) {
                stalledSaid += QStringLiteral(" / then: ") + e.message();
            }
            done = true;
        });
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 90000);
        library.join();
        qunsetenv("R11_STATEMENT_TIMEOUT");
        QVERIFY(ended);
        QVERIFY(proxy.froze);
        QVERIFY2(stalledSaid.contains(QStringLiteral("não respondeu")) && !stalledSaid.contains(QStringLiteral("then")),
            qPrintable(stalledSaid));
        QVERIFY(lines > 0);
    }

    // The server restarted while a statement runs: the tool's session is made
    // again once the server is back, and the statement's answer comes.
    void aRestartMidRunIsWaitedOut()
    {
        QProcess query;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
        query.setProcessEnvironment(env);
        query.start(kPlantTool,
            {QStringLiteral("query"), cluster->address(QStringLiteral("r11plant")), QStringLiteral("--user"),
                QStringLiteral("demo"), QStringLiteral("SELECT 7 N FROM DUAL WHERE PG_SLEEP(2) IS NOT NULL")});
        QVERIFY(QTest::qWaitFor(
            [&] {
                return cluster->sql(QStringLiteral("postgres"),
                           QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
                                          "AND usename = 'demo'"))
                    == QLatin1String("1");
            },
            20000));
        QVERIFY2(cluster->restart(), qPrintable(cluster->error()));
        QVERIFY(query.waitForFinished(60000));
        QVERIFY2(query.exitCode() == 0, query.readAllStandardError().constData());
        QCOMPARE(query.readAllStandardOutput(), QByteArray("N\n7\n"));
    }

    void cleanupTestCase() { cluster.reset(); }
};

QTEST_GUILESS_MAIN(ServerStallsTest)
#include "tst_serverstalls.moc"

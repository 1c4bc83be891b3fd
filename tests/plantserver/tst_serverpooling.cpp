// Workstations that reach the plant's server through a pooler (Debian's
// pgbouncer): in session mode every run gives the direct run's rows; in
// transaction mode a run is refused, naming session mode. In neither is an
// enabled role left on a server connection for the next client.
#include "base/errors.h"
#include "plantdb/plantdialect.h"
#include "plantserver/serverdialect.h"
#include "plantserver/serverlink.h"
#include "servertool.h"
#include "support/pgcluster.h"

#include <QTest>
#include <memory>
#include <vector>

using namespace r11;
using test::kPlantTool;
using test::kReportTool;
using Run = test::ToolRun;

namespace {

const QString kUserPassword = QStringLiteral("senha do demo");
const QString kRolePassword = QStringLiteral("senha do papel");

test::ToolRun runTool(const QString &program, const QStringList &args)
{
    return test::runTool(program, args,
        {{QStringLiteral("R11_PASSWORD"), kUserPassword}, {QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword}});
}

} // namespace

class ServerPoolingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PgCluster> cluster;
    int line = 0;

    QStringList reportArgs(const QString &address) const
    {
        return {QStringLiteral("--server"), address, QStringLiteral("--user"), QStringLiteral("demo"),
            QStringLiteral("--line"), QString::number(line), QStringLiteral("--date"), QStringLiteral("04/03/2024"),
            QStringLiteral("--csv"), QStringLiteral("-")};
    }

    static std::unique_ptr<plantserver::ServerLink> plainClient(const test::PgPooler &pooler)
    {
        const QString folder = pooler.address().section(QStringLiteral("host="), 1).section(QLatin1Char('&'), 0, 0);
        return std::make_unique<plantserver::ServerLink>(
            QStringLiteral("host='%1' port=6432 dbname=r11plant user=demo password='%2'")
                .arg(folder, kUserPassword)
                .toUtf8());
    }

    // Several clients at once, each in a transaction: the pooler opens a
    // server connection for each and hands them out in turn from then on.
    static void fillThePool(const test::PgPooler &pooler)
    {
        std::vector<std::unique_ptr<plantserver::ServerLink>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(plainClient(pooler));
            clients.back()->execute(QStringLiteral("BEGIN"));
            clients.back()->query(QStringLiteral("SELECT pg_backend_pid()"));
        }
    }

    // What a plain client of the pooler gets from the plant, on each of the
    // pooler's server connections in turn: it never gave the role password.
    static QStringList plainClientReads(const test::PgPooler &pooler)
    {
        QStringList read;
        for (int i = 0; i < 8; ++i) {
            const auto link = plainClient(pooler);
            try {
                read << link->query(QStringLiteral("SELECT count(*) FROM talvex_pec.registro_abate"))
                            .first()
                            .first()
                            .value_or(QString());
            } catch (const DatabaseError &e) {
                if (!e.message().contains(QStringLiteral("não está habilitado")))
                    read << e.message();
            }
        }
        return read;
    }

private slots:
    void initTestCase()
    {
        if (const QString why = test::PgPooler::unavailable(); !why.isEmpty())
            QFAIL(qPrintable(why + QStringLiteral(" (scripts/install-deps.sh test installs it)")));
        plantdb::install();
        plantserver::install();
        test::SmallServerPlant plant = test::startSmallServerPlant(
            {{QStringLiteral("R11_PASSWORD"), kUserPassword}, {QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword}});
        QVERIFY2(plant.error.isEmpty(), qPrintable(plant.error));
        cluster = std::move(plant.cluster);
        line = plant.line;
    }

    void sessionModeRunsAndHandsNothingOn()
    {
        const test::PgPooler pooler(
            *cluster, QStringLiteral("r11plant"), QStringLiteral("session"), {{QStringLiteral("demo"), kUserPassword}});
        QVERIFY2(pooler.error().isEmpty(), qPrintable(pooler.error()));
        const Run direct = runTool(kReportTool, reportArgs(cluster->address(QStringLiteral("r11plant"))));
        QVERIFY2(direct.exitCode == 0 && direct.out.count('\n') > 2, direct.err.constData());
        fillThePool(pooler);
        for (int run = 0; run < 4; ++run) {
            const Run pooled = runTool(kReportTool, reportArgs(pooler.address()));
            QVERIFY2(pooled.exitCode == 0, pooled.err.constData());
            QCOMPARE(pooled.out, direct.out);
            QCOMPARE(pooled.err, QByteArray());
        }
        QCOMPARE(plainClientReads(pooler), QStringList());
    }

    void transactionModeIsRefusedAndHandsNothingOn()
    {
        const test::PgPooler pooler(*cluster, QStringLiteral("r11plant"), QStringLiteral("transaction"),
            {{QStringLiteral("demo"), kUserPassword}});
        QVERIFY2(pooler.error().isEmpty(), qPrintable(pooler.error()));
        // A lone client: the pooler would hand it the same server connection
        // each time, and only the set-up's probe sees the mode.
        for (int run = 0; run < 3; ++run) {
            const Run pooled = runTool(kReportTool, reportArgs(pooler.address()));
            QCOMPARE(pooled.exitCode, 1);
            QVERIFY2(pooled.err.contains("pool_mode = session") && pooled.err.count('\n') == 1, pooled.err.constData());
            QCOMPARE(pooled.out, QByteArray());
        }
        fillThePool(pooler);
        QCOMPARE(plainClientReads(pooler), QStringList());
    }
};

QTEST_GUILESS_MAIN(ServerPoolingTest)
#include "tst_serverpooling.moc"

#pragma once
// A tool of this build run against a plant on a test's server: its exit code
// and both streams, the given variables added to the test's environment. The
// event loop turns while it runs, so that a server or proxy of the test
// itself answers it.
#include "support/pgcluster.h"
#include "support/plantsummary.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

namespace r11::test {

const QString kPlantTool = QStringLiteral(R11_BINARY_DIR "/tools/r11-plantdb/r11-plantdb");
const QString kReportTool = QStringLiteral(R11_BINARY_DIR "/tools/r11-report/r11-report");

struct ToolRun {
    int exitCode = -1; // -1 when it crashed or was killed
    QByteArray out;
    QByteArray err;
};

inline ToolRun runTool(const QString &program, const QStringList &args, const QMap<QString, QString> &variables = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 180000))
        p.kill();
    p.waitForFinished(5000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
        p.readAllStandardError()};
}

// A cluster of the test's own with a small plant in database r11plant
// (300 carcasses, one day, one line), made by r11-plantdb create.
struct SmallServerPlant {
    std::unique_ptr<PgCluster> cluster;
    int line = 0; // the line that carries the carcasses
    QString error; // why there is none; empty when both are there
};

inline SmallServerPlant startSmallServerPlant(const QMap<QString, QString> &passwords)
{
    SmallServerPlant plant;
    plant.cluster = std::make_unique<PgCluster>();
    if (!plant.cluster->error().isEmpty()) {
        plant.error = plant.cluster->error();
        return plant;
    }
    plant.cluster->sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE r11plant"));
    const ToolRun made = runTool(kPlantTool,
        {QStringLiteral("create"), plant.cluster->address(QStringLiteral("r11plant"), QStringLiteral("postgres")),
            QStringLiteral("--carcasses"), QStringLiteral("300"), QStringLiteral("--days"), QStringLiteral("1"),
            QStringLiteral("--lines"), QStringLiteral("1")},
        passwords);
    plant.line = firstSlaughterLine(made.out).toInt();
    if (made.exitCode != 0 || plant.line == 0)
        plant.error = QString::fromUtf8(made.err + made.out);
    return plant;
}

} // namespace r11::test

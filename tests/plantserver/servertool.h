#pragma once
// A tool of this build run against a plant on a test's server: its exit code
// and both streams, the given variables added to the test's environment. The
// event loop turns while it runs, so that a server or proxy of the test
// itself answers it.
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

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

// Makes database r11plant on the cluster at address (as its superuser) and a
// small plant in it: 300 carcasses, one day, one line. Returns the line that
// carries them, or 0 with why in `failure`.
inline int createSmallPlant(const QString &ownerAddress, const QMap<QString, QString> &passwords, QString *failure)
{
    const ToolRun made = runTool(kPlantTool,
        {QStringLiteral("create"), ownerAddress, QStringLiteral("--carcasses"), QStringLiteral("300"),
            QStringLiteral("--days"), QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("1")},
        passwords);
    *failure = QString::fromUtf8(made.err);
    if (made.exitCode != 0)
        return 0;
    return QString::fromUtf8(made.out)
        .section(QStringLiteral("Abates nas linhas "), 1)
        .section(QLatin1Char(','), 0, 0)
        .toInt();
}

} // namespace r11::test

// Hosts that end without the whole ritual, as real ones do: with or without
// LibExit, unloading the library or keeping it until the process ends, with a
// report window left open (modeless) or none; on the library's own offscreen
// application object (no display) and on a platform the host chose. A C host
// that connected and returned from main without LibExit, the library never
// unloaded, once died at exit (SIGSEGV): the library's static teardown closed
// its connection after Qt had destroyed its SQL connection registry.
#include "support/plantsession.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace r11::test;

class tst_ExitHost : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString server_;

private slots:
    void initTestCase()
    {
        server_ = QStringLiteral("sqlite:") + makePlantDatabase(dir_);
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("run")));
        QVERIFY(QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    void theProcessEndsCleanly_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("display"); // a platform chosen by the host, else none at all
        for (const bool display : {false, true})
            for (const bool window : {false, true})
                for (const bool libExit : {false, true})
                    for (const bool unload : {false, true}) {
                        QStringList steps;
                        if (window)
                            steps << QStringLiteral("window");
                        if (libExit)
                            steps << QStringLiteral("libexit");
                        if (unload)
                            steps << QStringLiteral("unload");
                        const QString name
                            = QStringLiteral("%1, %2, %3, %4")
                                  .arg(display ? "offscreen chosen" : "no display",
                                      window ? "modeless window" : "no window", libExit ? "LibExit" : "no LibExit",
                                      unload ? "unloaded" : "kept loaded");
                        QTest::newRow(qPrintable(name)) << steps << display;
                    }
    }

    void theProcessEndsCleanly()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run"))); // Qt warns without one
        env.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(R11_EXIT_HOST), QStringList {QStringLiteral(R11PH_LIBRARY), server_, kUser} + steps);
        QVERIFY(host.waitForFinished(120000));
        const QByteArray err = host.readAllStandardError();
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, err.constData());
        QVERIFY2(host.exitCode() == 0, err.constData());
        QCOMPARE(host.readAllStandardOutput(), QByteArray("fim\n")); // it got to the end of main
        QVERIFY2(err.isEmpty(), err.constData()); // nor did Qt warn of anything left behind
    }
};

QTEST_GUILESS_MAIN(tst_ExitHost)
#include "tst_exithost.moc"

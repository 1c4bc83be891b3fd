// A host that catches the library's failures survives a platform that cannot
// start: the library's own application object would make Qt end the whole
// process (SIGABRT) on a platform whose plug-in is missing or whose display
// cannot be reached. The call fails with the library's message instead, and
// the host goes on to LibExit and ends with status 0. On a platform that
// starts but shows nothing, a modal report window is refused at once rather
// than waiting for ever for a user who cannot see it.
#include "support/plantsession.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace r11::test;

namespace {

const QString kEnd = QStringLiteral(". Abra-a numa sessão com tela, ou gere o relatório com o r11-report.\n");
const QString kCannot = QStringLiteral("A biblioteca do relatório não pode abrir janelas neste processo: ");

} // namespace

class tst_CatchingHost : public QObject {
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

    void theHostOutlivesThePlatform_data()
    {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM
        QTest::addColumn<QString>("display"); // DISPLAY; empty: unset
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("failure"); // the start of standard error
        QTest::newRow("xcb without DISPLAY")
            << QStringLiteral("xcb") << QString() << QStringList()
            << kCannot + QStringLiteral("a plataforma \"xcb\" precisa de uma tela X, e DISPLAY está vazio") + kEnd;
        QTest::newRow("xcb, DISPLAY of no X server")
            << QStringLiteral("xcb") << QStringLiteral(":93") << QStringList()
            << kCannot + QStringLiteral("não foi possível abrir a tela X \":93\" (DISPLAY)") + kEnd;
        QTest::newRow("a misspelt platform")
            << QStringLiteral("nosuchplatform") << QString() << QStringList()
            << kCannot + QStringLiteral("a plataforma \"nosuchplatform\" não está instalada (há ");
        // A platform that starts but shows nothing: the connect works, the
        // modal window is refused at once instead of waiting for ever.
        for (const QString &platform : {QStringLiteral("offscreen"), QStringLiteral("minimal")})
            QTest::newRow(qPrintable(platform + QStringLiteral(", the modal report")))
                << platform << QString() << QStringList {QStringLiteral("report")}
                << QStringLiteral("A plataforma gráfica \"%1\" (QT_QPA_PLATFORM) não mostra janelas: a janela do "
                                  "relatório não pode ser aberta de forma modal")
                        .arg(platform)
                    + kEnd;
        QTest::newRow("a list of two that cannot start")
            << QStringLiteral("nosuchplatform;xcb") << QString() << QStringList()
            << kCannot + QStringLiteral("a plataforma \"nosuchplatform\" não está instalada (há ");
    }

    void theHostOutlivesThePlatform()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QStringList, steps);
        QFETCH(QString, failure);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(
            QStringLiteral(R11_CATCHING_HOST), QStringList {QStringLiteral(R11PH_LIBRARY), server_, kUser} + steps);
        QVERIFY(host.waitForFinished(120000));
        const QString err = QString::fromUtf8(host.readAllStandardError());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, qPrintable(err));
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.readAllStandardOutput(), QByteArray("fim\n")); // it got past LibExit to the end of main
        // One failure, one line: the connect's, or the report's after it; LibExit has nothing to say.
        QVERIFY2(err.startsWith(failure), qPrintable(err));
        QVERIFY2(err.endsWith(kEnd), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    }
};

QTEST_GUILESS_MAIN(tst_CatchingHost)
#include "tst_catchinghost.moc"

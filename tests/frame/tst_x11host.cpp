// r11-host as a user runs it on a real X server with a window manager: the
// report window opens on a day with rows, Visualiza shows the preview, the
// preview is closed, the report window is closed, and the host ends with
// exit code 0. The offscreen platform of the other tests releases fonts and
// its platform plug-in differently from X at the end of a run, and hid a crash
// there; so this test starts its own Xvfb (a free display chosen by the
// server) and openbox, and presses keys as a user would, with xdotool.
// A refused date is also shown there: its message box comes up in the middle
// of a focus move, which only a real window manager plays out.
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace {

// The X server and the window manager end with the test, also when it is killed.
void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

const QString kHost = QStringLiteral(R11_HOST_PROGRAM);
const QString kPlantDb = QStringLiteral(R11_PLANTDB_PROGRAM);
const QString kPassword = QStringLiteral("Tela-Usuario-4120");
const QString kRolePassword = QStringLiteral("Tela-Papel-8836");
const QString kReportWindow = QStringLiteral("^R11 - Carca");
const QString kPreview = QStringLiteral("^Visualiza");
const QString kMessageBox = QStringLiteral("^r11ph$"); // the plug-in's application names its boxes
const QString kSearchDialog = QStringLiteral("^Pesquisa");

} // namespace

class tst_X11Host : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QProcess xserver_;
    QProcess windowManager_;
    QProcessEnvironment env_;
    QString server_;

    // Runs a short X client to its end; its standard output, trimmed, and its errors if asked.
    QString client(const QString &program, const QStringList &args, int *exitCode = nullptr, QString *errors = nullptr,
        int ms = 20000)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(program, args);
        if (!p.waitForFinished(ms))
            p.kill();
        p.waitForFinished();
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (errors)
            *errors = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    // The end of a log file of the test's folder.
    QString log(const QString &name) const
    {
        QFile file(dir_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(4000)) : QString();
    }

    // The window manager's output goes to a file: a pipe nobody reads could fill and stop it.
    void startWindowManager()
    {
        windowManager_.setProcessEnvironment(env_);
        windowManager_.setProcessChannelMode(QProcess::MergedChannels);
        windowManager_.setStandardOutputFile(dir_.filePath(QStringLiteral("openbox.log")), QIODevice::Append);
        endWithTheTest(windowManager_);
        windowManager_.start(QStringLiteral("openbox"), {"--sm-disable"});
    }

    // Waits until the window manager announces itself on the root window; empty
    // when it did, else what was seen. One that ended before that is started again.
    QString waitForWindowManager()
    {
        QElapsedTimer clock;
        clock.start();
        int starts = 1;
        QString said, errors;
        while (clock.elapsed() < 60000) {
            said = client(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, nullptr, &errors, 5000);
            if (said.contains(QLatin1String("window id")))
                return {};
            // No event loop runs here: only a wait notices that the process ended.
            if (starts < 3 && (windowManager_.waitForFinished(0) || windowManager_.state() == QProcess::NotRunning)) {
                ++starts;
                startWindowManager();
            }
            QThread::msleep(100);
        }
        const auto state = [](QProcess &p) {
            return p.waitForFinished(0) || p.state() == QProcess::NotRunning
                ? QStringLiteral("ended with %1").arg(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1)
                : QStringLiteral("running");
        };
        return QStringLiteral("openbox did not come up in %1 ms (started %2 times; openbox %3, Xvfb %4)\n"
                              "xprop said: %5 %6\nopenbox: %7\nXvfb: %8")
            .arg(clock.elapsed())
            .arg(starts)
            .arg(state(windowManager_), state(xserver_), said, errors, log(QStringLiteral("openbox.log")),
                log(QStringLiteral("xvfb.log")));
    }

    // The first visible window whose title matches, or empty once the time is up.
    QString waitForWindow(const QString &title, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            const QString found = client(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", title});
            if (!found.isEmpty())
                return found.section(QLatin1Char('\n'), 0, 0);
            QThread::msleep(100);
        } while (clock.elapsed() < ms);
        return {};
    }

    // Starts the host on the demo plant; the report window it shows, or
    // empty when none came.
    QString openReportWindow(QProcess &host, const QStringList &hostOptions = {})
    {
        host.setProcessEnvironment(env_);
        host.start(kHost, QStringList {"--server", server_, "--user", "demo", "--company", "1"} + hostOptions);
        return host.waitForStarted() ? waitForWindow(kReportWindow) : QString();
    }

    // Visualiza in the report window; the preview, its first page drawn, or empty.
    QString openPreview(const QString &window)
    {
        press(window, QStringLiteral("alt+v"));
        const QString shown = waitForWindow(kPreview);
        if (!shown.isEmpty())
            QThread::msleep(1500); // the first page is generated and drawn
        return shown;
    }

    // Closes the report window with alt+F4: the host must end by itself, with 0.
    void closeAndEnd(QProcess &host, const QString &window)
    {
        press(window, QStringLiteral("alt+F4"));
        QVERIFY(waitUntilGone(kReportWindow));
        const bool ended = host.waitForFinished(60000);
        const QByteArray errors = host.readAllStandardError();
        if (!ended)
            host.kill();
        QVERIFY2(ended && host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, errors.constData());
    }

    bool waitUntilGone(const QString &title, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (client(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", title}).isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Brings the window to the front through the window manager, then presses the keys.
    void press(const QString &window, const QString &keys)
    {
        client(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
        QThread::msleep(300);
        client(QStringLiteral("xdotool"), {"key", "--clearmodifiers", keys});
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool))));

        // The server picks a free display itself and writes its number: no race with other servers.
        endWithTheTest(xserver_);
        xserver_.setStandardErrorFile(dir_.filePath(QStringLiteral("xvfb.log")));
        xserver_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        QVERIFY(xserver_.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (!xserver_.canReadLine() && clock.elapsed() < 20000)
            xserver_.waitForReadyRead(500);
        const QString display = QString::fromLatin1(xserver_.readLine()).trimmed();
        QVERIFY2(!display.isEmpty(), qPrintable(log(QStringLiteral("xvfb.log"))));

        env_ = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "R11_PASSWORD", "R11_ROLE_PASSWORD"})
            env_.remove(QLatin1String(name));
        env_.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env_.insert(QStringLiteral("R11_PASSWORD"), kPassword);
        env_.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);

        startWindowManager();
        QVERIFY(windowManager_.waitForStarted());
        const QString problem = waitForWindowManager();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // Today has rows on line 1, the line and day the window opens on.
        const QString db = dir_.filePath(QStringLiteral("plant.db"));
        int created = -1;
        client(kPlantDb,
            {"create", db, "--carcasses", "300", "--days", "1", "--lines", "1", "--ph-rate", "0.3", "--seed", "11",
                "--first-day", QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))},
            &created);
        QCOMPARE(created, 0);
        server_ = QStringLiteral("sqlite:") + db;
    }

    void cleanupTestCase()
    {
        windowManager_.terminate();
        windowManager_.waitForFinished();
        xserver_.terminate();
        xserver_.waitForFinished();
    }

    void aRunEndsWithExitCodeZero_data()
    {
        QTest::addColumn<QStringList>("hostOptions");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("closeKeys"); // alt+F4: the window manager's close; alt+s: Sair
        QTest::newRow("modal, preview, unloaded") << QStringList {} << true << QStringLiteral("alt+F4");
        QTest::newRow("modal, preview, kept loaded")
            << QStringList {"--keep-loaded"} << true << QStringLiteral("alt+s");
        QTest::newRow("modal, no preview, kept loaded")
            << QStringList {"--keep-loaded"} << false << QStringLiteral("alt+F4");
        QTest::newRow("modeless, preview, LibExit and unloaded")
            << QStringList {"--modeless"} << true << QStringLiteral("alt+F4");
        QTest::newRow("modeless, preview, LibExit and kept loaded")
            << QStringList {"--modeless", "--keep-loaded"} << true << QStringLiteral("alt+s");
    }

    void aRunEndsWithExitCodeZero()
    {
        QFETCH(QStringList, hostOptions);
        QFETCH(bool, preview);
        QFETCH(QString, closeKeys);
        QProcess host;
        const QString window = openReportWindow(host, hostOptions);
        QVERIFY2(!window.isEmpty(), host.readAllStandardError().constData());
        if (preview) {
            const QString shown = openPreview(window);
            QVERIFY2(!shown.isEmpty(), host.readAllStandardError().constData());
            press(shown, QStringLiteral("Escape"));
            QVERIFY(waitUntilGone(kPreview));
            QCOMPARE(host.state(), QProcess::Running);
        }
        press(window, closeKeys);
        QVERIFY(waitUntilGone(kReportWindow));

        const bool ended = host.waitForFinished(60000);
        const QByteArray errors = host.readAllStandardError();
        if (!ended)
            host.kill();
        QVERIFY2(ended, errors.constData());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, errors.constData());
        QVERIFY2(host.readAllStandardOutput().contains("Sessão configurada"), errors.constData());
        QVERIFY2(!errors.contains(kPassword.toUtf8()) && !errors.contains(kRolePassword.toUtf8()), errors.constData());
    }

    // 31/02 typed in the date box and Tab: the real message box comes up while
    // the focus moves on; once it is answered the box holds today again and
    // the focus is in the lot box, where F3 opens the lot picker (with no date
    // it would warn instead).
    void anImpossibleDateIsRefusedAndTheWindowGoesOn()
    {
        QProcess host;
        const QString window = openReportWindow(host);
        QVERIFY2(!window.isEmpty(), host.readAllStandardError().constData());

        press(window, QStringLiteral("Tab")); // from the line picker to the date box
        client(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+a"});
        client(QStringLiteral("xdotool"), {"type", "--delay", "50", "31022026"});
        client(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "Tab"});
        const QString box = waitForWindow(kMessageBox, 10000);
        QVERIFY2(!box.isEmpty(), "no message for 31/02/2026");
        press(box, QStringLiteral("Return"));
        QVERIFY(waitUntilGone(kMessageBox));

        press(window, QStringLiteral("F3"));
        const QString picker = waitForWindow(kSearchDialog, 10000);
        QVERIFY2(!picker.isEmpty(),
            qPrintable(QStringLiteral("F3 in the lot box opened no picker%1")
                           .arg(waitForWindow(kMessageBox, 500).isEmpty() ? QString()
                                                                          : QStringLiteral(" but a message box"))));
        press(picker, QStringLiteral("Escape"));
        QVERIFY(waitUntilGone(kSearchDialog));

        closeAndEnd(host, window);
    }

    // The preview's print dialog writes the report's rows as a spreadsheet:
    // Imprime, then Planilha..., a name typed in Qt's file dialog, Return.
    void aSpreadsheetFromThePrintDialog()
    {
        const QString sheet = dir_.filePath(QStringLiteral("linhas.xlsx"));
        QProcess host;
        const QString window = openReportWindow(host);
        QVERIFY2(!window.isEmpty(), host.readAllStandardError().constData());
        const QString shown = openPreview(window);
        QVERIFY2(!shown.isEmpty(), host.readAllStandardError().constData());
        press(shown, QStringLiteral("alt+i"));
        const QString print = waitForWindow(QStringLiteral("^Imprimir"), 20000);
        QVERIFY2(!print.isEmpty(), "Imprime opened no print dialog");
        press(print, QStringLiteral("alt+l"));
        const QString files = waitForWindow(QStringLiteral("^Gravar em planilha"), 20000);
        QVERIFY2(!files.isEmpty(), "Planilha... opened no file dialog");
        client(QStringLiteral("xdotool"), {"windowactivate", "--sync", files});
        QThread::msleep(300);
        client(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+a"});
        client(QStringLiteral("xdotool"), {"type", "--delay", "20", sheet});
        client(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "Return"});
        QVERIFY(waitUntilGone(QStringLiteral("^Gravar em planilha")));
        QVERIFY(waitUntilGone(QStringLiteral("^Imprimir")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(sheet).size() > 1000, 20000);
        QFile written(sheet);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.read(2), QByteArray("PK")); // a workbook is a zip

        press(shown, QStringLiteral("Escape"));
        QVERIFY(waitUntilGone(kPreview));
        closeAndEnd(host, window);
    }
};

QTEST_GUILESS_MAIN(tst_X11Host)
#include "tst_x11host.moc"

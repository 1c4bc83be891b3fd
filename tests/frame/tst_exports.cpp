// libr11ph.so as a host sees it: loaded by path, the four functions found by
// name, failures caught as r11ph::Error, and really gone after unloading.
// Built twice: without an application object of the test's own (the plug-in
// makes one at DBSyncXE) and with one (the plug-in uses the host's).
#include "r11ph.h"
#include "support/plantsession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSqlDatabase>
#include <QTest>
#include <QWidget>
#include <dlfcn.h>

using namespace r11::test;

namespace {

#ifdef R11_TEST_HOST_APPLICATION
constexpr bool kHostApplication = true;
#else
constexpr bool kHostApplication = false;
#endif

const char *const kLibrary = R11PH_LIBRARY;

bool loaded() // without loading it
{
    void *h = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

QList<QWidget *> topLevel(const char *objectName)
{
    QList<QWidget *> found;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(objectName))
                found << w;
    return found;
}

bool searchDialogExists()
{
    return !topLevel("SearchDialog").isEmpty();
}

// No display at all while it lives, unless the test has an application object
// of its own (then the host's platform is the host's choice): an application
// object the plug-in makes must fall back to offscreen. The tests' platform
// comes back afterwards; the display variables stay gone.
class WithoutDisplay {
public:
    WithoutDisplay()
    {
        if (kHostApplication)
            return;
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }
    ~WithoutDisplay() { qputenv("QT_QPA_PLATFORM", platform_); }
    Q_DISABLE_COPY_MOVE(WithoutDisplay)

private:
    const QByteArray platform_ = qgetenv("QT_QPA_PLATFORM");
};

// Answers every modal window that opens while it lives, as a user would close
// it, and notes what each one was: a message box's text, else its title.
class ModalCloser : public QObject {
public:
    ModalCloser() { startTimer(50); }
    QStringList seen;

protected:
    void timerEvent(QTimerEvent *) override
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto *box = qobject_cast<QMessageBox *>(modal);
        seen << (box ? box->text() : modal->windowTitle());
        modal->close();
    }
};

struct Plugin {
    void *handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    R11PH_DBSyncXE DBSyncXE = symbol<R11PH_DBSyncXE>("DBSyncXE");
    R11PH_SetEmpresa SetEmpresa = symbol<R11PH_SetEmpresa>("SetEmpresa");
    R11PH_Ex_F_RCarcacasDesclassificadasPHV6 Ex_F_RCarcacasDesclassificadasPHV6
        = symbol<R11PH_Ex_F_RCarcacasDesclassificadasPHV6>("Ex_F_RCarcacasDesclassificadasPHV6");
    R11PH_LibExit LibExit = symbol<R11PH_LibExit>("LibExit");

    template <typename F> F symbol(const char *name)
    {
        return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    }
    bool complete() const { return handle && DBSyncXE && SetEmpresa && Ex_F_RCarcacasDesclassificadasPHV6 && LibExit; }
    void unload()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
    }
};

QByteArray parameterText(const QString &server, const QString &password, const QString &company)
{
    return QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=%4\r\n")
        .arg(server, kUser, password, company)
        .toLocal8Bit();
}

} // namespace

class tst_Exports : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString server_;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        server_ = QStringLiteral("sqlite:") + makePlantDatabase(dir_);
        QVERIFY(!loaded());
    }

    void cleanup() { QVERIFY(!loaded()); }

    void exportsExactlyTheFourFunctions()
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"),
            {QStringLiteral("-D"), QStringLiteral("--defined-only"), QString::fromLocal8Bit(kLibrary)});
        QVERIFY(nm.waitForFinished());
        QCOMPARE(nm.exitCode(), 0);
        QStringList names;
        for (const QString &line :
            QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << line.section(QLatin1Char(' '), -1);
        names.sort();
        QCOMPARE(names, (QStringList {"DBSyncXE", "Ex_F_RCarcacasDesclassificadasPHV6", "LibExit", "SetEmpresa"}));
    }

    void libExitRightAfterLoadTouchesNoDatabase()
    {
        QCoreApplication *before = QCoreApplication::instance();
        Plugin plugin;
        QVERIFY(plugin.complete());
        // With the host's application object the search dialog exists from load.
        QCOMPARE(searchDialogExists(), kHostApplication);
        plugin.LibExit();
        QVERIFY(!searchDialogExists());
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        QCOMPARE(QCoreApplication::instance(), before);
        plugin.unload();
        QVERIFY(!loaded());
        QCOMPARE(QCoreApplication::instance(), before);
    }

    void allFourThroughTheirNames()
    {
        QCoreApplication *before = QCoreApplication::instance();
        Plugin plugin;
        QVERIFY(plugin.complete());
        {
            const WithoutDisplay noDisplay;
            // The ignored arguments may hold anything.
            plugin.DBSyncXE(0x7fffffff, -1, parameterText(server_, kUserPassword, QStringLiteral("1")).constData());
        }
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        QVERIFY(app);
        if (kHostApplication)
            QCOMPARE(QCoreApplication::instance(), before);
        else
            QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(searchDialogExists());
        QCOMPARE(QSqlDatabase::connectionNames().size(), 1);

        plugin.SetEmpresa(7);
        plugin.SetEmpresa(1.5);

        plugin.LibExit();
        QVERIFY(!searchDialogExists());
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        plugin.unload();
        QVERIFY(!loaded());
        // The plug-in's own application object leaves with it; the host's stays.
        QCOMPARE(QCoreApplication::instance(), before);
    }

    void reportWindowsThroughTheExport()
    {
        Plugin plugin;
        QVERIFY(plugin.complete());
        plugin.DBSyncXE(0, 0, parameterText(server_, kUserPassword, QStringLiteral("1")).constData());
        const QString title = QStringLiteral("R11 - Carcaças Desclassificadas - pH");
        if (kHostApplication) {
            {
                // Modal, clocks agreeing: shown until the user closes it, then gone.
                ModalCloser closer;
                plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 1);
                QCOMPARE(closer.seen, QStringList {title});
                QVERIFY(topLevel("DeclassifiedCarcassesWindow").isEmpty());
            }
            {
                // Modal, server ten hours ahead: refused with the warning, the window never shown.
                setClockOffset(server_.mid(7), 10 * 3600);
                ModalCloser closer;
                plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 0xff);
                setClockOffset(server_.mid(7), 0);
                QCOMPARE(closer.seen, QStringList {"Data/hora do servidor é muito diferente do computador local."});
                QVERIFY(topLevel("DeclassifiedCarcassesWindow").isEmpty());
            }
        } else {
            // The plug-in's own application object on the platform the tests
            // chose, offscreen, shows nobody a window: modal is refused at
            // once, before the clock check and its warning box.
            for (const int serverAhead : {0, 10 * 3600}) {
                setClockOffset(server_.mid(7), serverAhead);
                ModalCloser closer;
                try {
                    plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 0xff);
                    QFAIL("the modal call returned normally");
                } catch (const r11ph::Error &e) {
                    QCOMPARE(QString::fromStdString(e.message()),
                        QStringLiteral("A plataforma gráfica \"offscreen\" (QT_QPA_PLATFORM) não mostra janelas: a "
                                       "janela do relatório não pode ser aberta de forma modal. Abra-a numa sessão "
                                       "com tela, ou gere o relatório com o r11-report."));
                }
                setClockOffset(server_.mid(7), 0);
                QVERIFY(closer.seen.isEmpty());
                QVERIFY(topLevel("DeclassifiedCarcassesWindow").isEmpty());
            }
        }
        // Two modeless windows stay open together, past LibExit, until the library is unloaded.
        plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 0);
        plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 0);
        const QList<QWidget *> windows = topLevel("DeclassifiedCarcassesWindow");
        QCOMPARE(windows.size(), 2);
        QPointer<QWidget> first = windows[0];
        QPointer<QWidget> second = windows[1];
        QVERIFY(first->isVisible() && second->isVisible());
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first && !first->isVisible()); // closing only hides
        plugin.LibExit();
        QVERIFY(first && second);
        plugin.unload();
        QVERIFY(!first && !second);
    }

    // After LibExit a modeless window may still be open; what it used (the
    // connection, the search dialog) is gone. Each command of it says so and
    // touches nothing that was freed.
    void aWindowLeftOpenAfterLibExitRefusesItsCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Visualiza") << QStringLiteral("previewButton");
        QTest::newRow("Imprime") << QStringLiteral("printButton");
        QTest::newRow("lot search") << QStringLiteral("lotPickerButton");
        QTest::newRow("chamber search") << QStringLiteral("chamberPickerButton");
    }

    void aWindowLeftOpenAfterLibExitRefusesItsCommands()
    {
        QFETCH(QString, button);
        Plugin plugin;
        QVERIFY(plugin.complete());
        plugin.DBSyncXE(0, 0, parameterText(server_, kUserPassword, QStringLiteral("1")).constData());
        plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 0);
        const QList<QWidget *> windows = topLevel("DeclassifiedCarcassesWindow");
        QCOMPARE(windows.size(), 1);
        QPointer<QWidget> window = windows.first();
        plugin.LibExit();
        QVERIFY(window && window->isVisible());

        auto *command = window->findChild<QAbstractButton *>(button);
        QVERIFY(command);
        {
            ModalCloser closer;
            QTest::mouseClick(command, Qt::LeftButton);
            QCOMPARE(closer.seen,
                QStringList {QStringLiteral("A biblioteca do relatório foi finalizada (LibExit): esta "
                                            "janela não tem mais conexão com o banco de dados. Feche-a.")});
        }
        QVERIFY(window && window->isVisible() && command->isEnabled()); // still there, and still answers
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        plugin.unload();
        QVERIFY(!window);
    }

    // With no display at all the plug-in's own application object runs
    // offscreen, where nobody could close a modal window: it is refused at
    // once. The host's application object is the host's choice, offscreen or not.
    void aModalReportWithoutADisplayIsRefusedAtOnce()
    {
        Plugin plugin;
        QVERIFY(plugin.complete());
        {
            const WithoutDisplay noDisplay;
            plugin.DBSyncXE(0, 0, parameterText(server_, kUserPassword, QStringLiteral("1")).constData());
        }
        const QString title = QStringLiteral("R11 - Carcaças Desclassificadas - pH");
        {
            ModalCloser closer;
            if (kHostApplication) {
                plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 1);
                QCOMPARE(closer.seen, QStringList {title});
            } else {
                try {
                    plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 1);
                    QFAIL("the modal call returned normally");
                } catch (const r11ph::Error &e) {
                    QCOMPARE(QString::fromStdString(e.message()),
                        QStringLiteral("Não há tela neste processo (DISPLAY vazio): a janela do relatório não pode "
                                       "ser aberta de forma modal. Abra-a numa sessão com tela, ou gere o relatório "
                                       "com o r11-report."));
                }
                QVERIFY(closer.seen.isEmpty()); // no window was ever shown
            }
        }
        QVERIFY(topLevel("DeclassifiedCarcassesWindow").isEmpty());
        // Modeless stays as it is: the window is made (offscreen) and left open.
        plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 0);
        QCOMPARE(topLevel("DeclassifiedCarcassesWindow").size(), 1);
        plugin.LibExit();
        plugin.unload();
    }

    void failuresReachTheHostAsItsExceptionType_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << QString() << QStringLiteral("Errada-Host-8812");
        QTest::newRow("unknown server file") << QStringLiteral("sqlite:/nao/existe/plant.db") << kUserPassword;
    }

    void failuresReachTheHostAsItsExceptionType()
    {
        QFETCH(QString, server);
        QFETCH(QString, password);
        Plugin plugin;
        QVERIFY(plugin.complete());
        const QByteArray text = parameterText(server.isEmpty() ? server_ : server, password, QStringLiteral("1"));
        try {
            plugin.DBSyncXE(0, 0, text.constData());
            QFAIL("DBSyncXE returned normally");
        } catch (const r11ph::Error &e) {
            QVERIFY(!e.message().empty());
            QVERIFY2(!QString::fromStdString(e.message()).contains(password), e.what());
        }
        // The report export on a session that could not connect fails the same way.
        QVERIFY_THROWS_EXCEPTION(r11ph::Error, plugin.Ex_F_RCarcacasDesclassificadasPHV6(0, 1));
        QVERIFY_THROWS_EXCEPTION(r11ph::Error, plugin.SetEmpresa(7));
        plugin.LibExit();
        plugin.unload();
    }
};

#ifdef R11_TEST_HOST_APPLICATION
QTEST_MAIN(tst_Exports)
#else
QTEST_APPLESS_MAIN(tst_Exports)
#endif
#include "tst_exports.moc"

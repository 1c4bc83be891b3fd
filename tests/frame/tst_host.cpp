// r11-host, the real program, against a small demo plant database.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both macros come from the build and must expand to string literals, because QStringLiteral
// accepts nothing else.
const QString kHost = QStringLiteral(R11_HOST_PROGRAM);
const QString kPlantDb = QStringLiteral(R11_PLANTDB_PROGRAM);
// The demo database is created with these two values and the host gets them later, so finding
// either one in the host's output is a leak and no accident.
const QString kPassword = QStringLiteral("Demo-Usuario-6604");
const QString kRolePassword = QStringLiteral("Demo-Papel-2291");

// One finished child process. The exit code stays -1 when the program did not start or ended in a
// crash, so a test that asks for 1, or for a code above 0, does not take a crash for an orderly
// refusal.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// The tests share one temporary directory and one demo database, made in initTestCase() and
// addressed by server_. Each test starts the host as a new process, so no session state passes
// from one test to the next; what they share is on disk.
class tst_Host : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString server_;

    // Builds the child's environment from the caller's own. A null password means that
    // R11_PASSWORD is absent; the role password is set in either case. Settings are looked up
    // below the temporary directory, so the developer's own configuration cannot change a result.
    QProcessEnvironment environment(const QString &password, const QString &rolePassword) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        // Removed first, because a value inherited from the shell would otherwise reach the host
        // in the tests that pass a null password.
        env.remove(QStringLiteral("R11_PASSWORD"));
        // isNull() and not isEmpty(): an empty but non-null password would still be set, as an
        // empty variable.
        if (!password.isNull())
            env.insert(QStringLiteral("R11_PASSWORD"), password);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), rolePassword);
        return env;
    }

    // Runs a program to its end and collects both output streams. The input is written in one go
    // and may be empty; output is decoded from the local 8-bit encoding, so that accented messages
    // can be compared as text.
    Run run(
        const QString &program, const QStringList &args, const QProcessEnvironment &env, const QByteArray &input = {})
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForStarted())
            return {};
        p.write(input);
        // Closing the channel gives the child an end of file, so a program that reads standard
        // input does not wait for more.
        p.closeWriteChannel();
        if (!p.waitForFinished(120000))
            p.kill();
        // A process that crashed has no meaningful exit code, so -1 takes its place.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
    }

    // A failing QVERIFY2 returns from this helper alone. The test is already marked as failed, but
    // its function runs on, so the callers make this their last step.
    static void checkNoSecret(const Run &r)
    {
        for (const QString &secret : {kPassword, kRolePassword}) {
            QVERIFY2(!r.out.contains(secret), qPrintable(r.out));
            QVERIFY2(!r.err.contains(secret), qPrintable(r.err));
        }
    }

private slots:
    // Qt Test calls this before the other tests and skips them if it fails. The passwords reach
    // the database program through the same environment variables that the host reads later.
    void initTestCase()
    {
        server_ = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("demo.db"));
        const Run created = run(kPlantDb,
            {QStringLiteral("create"), dir_.filePath(QStringLiteral("demo.db")), QStringLiteral("--carcasses"),
                QStringLiteral("40"), QStringLiteral("--days"), QStringLiteral("1"), QStringLiteral("--lines"),
                QStringLiteral("1")},
            environment(kPassword, kRolePassword));
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    }

    // The arguments are added to a common command line, and the text is searched for in standard
    // output. The full stop belongs to the check: "empresa atual: 1." does not match a host that
    // reports company 12.
    void sessionIsSetUp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("company");
        QTest::newRow("default company") << QStringList {"--company", "1"} << "empresa atual: 1.";
        // Connecting with company 1 and switching to 2 must report 2; a host that ignored the
        // switch would still report 1.
        QTest::newRow("company switched after connecting")
            << QStringList {"--company", "1", "--set-company", "2"} << "empresa atual: 2.";
        QTest::newRow("no company") << QStringList {} << "empresa atual: 0.";
        // A host that keeps the library until the process ends (no dlclose after LibExit).
        QTest::newRow("kept loaded until exit")
            << QStringList {"--company", "1", "--keep-loaded"} << "empresa atual: 1.";
    }

    void sessionIsSetUp()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, company);
        const Run r = run(kHost, QStringList {"--server", server_, "--user", "demo", "--session-only"} + args,
            environment(kPassword, kRolePassword));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(company), qPrintable(r.out));
        checkNoSecret(r);
    }

    // The null password leaves R11_PASSWORD out of the environment, so the line written to
    // standard input is the one place the host can get it from. The role password still comes from
    // the environment.
    void passwordFromStandardInputWhenNotInTheEnvironment()
    {
        const Run r = run(kHost, {"--server", server_, "--user", "demo", "--session-only"},
            environment(QString(), kRolePassword), kPassword.toUtf8() + "\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        checkNoSecret(r);
    }

    // Server, user and password come from the file and none of them from the command line. The
    // text mixes upper and lower case in the names, uses bare LF ends and leaves the last line
    // without an end.
    void parameterTextFromAFile()
    {
        const QString file = dir_.filePath(QStringLiteral("params.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("server name=%1\nUSER NAME=demo\nPASSWORD=%2\nDEFAULT COMPANY=3")
                    .arg(server_, kPassword)
                    .toLocal8Bit());
        // QFile buffers what it writes; closing it puts the text on disk before the host opens the
        // file.
        f.close();
        const Run r = run(kHost, {"--params-file", file, "--session-only"}, environment(QString(), kRolePassword));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        checkNoSecret(r);
    }

    // An empty server column stands for the shared demo database. The wrong passwords are the
    // right ones with a prefix, so a message that quoted one would also contain the right one and
    // be caught by both searches.
    void failureIsOneLineAndANonZeroExit_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("rolePassword");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("says");
        QTest::newRow("wrong password") << QString() << "Errada-" + kPassword << kRolePassword << QStringList {}
                                        << "senha inválidos";
        QTest::newRow("unknown server file") << "sqlite:" + dir_.filePath("nenhum.db") << kPassword << kRolePassword
                                             << QStringList {} << "não encontrado";
        QTest::newRow("wrong role password")
            << QString() << kPassword << "Errada-" + kRolePassword << QStringList {} << "papel TALVEX_USER";
        // Both passwords are right here, so the extra argument is the one reason left to fail.
        QTest::newRow("password on the command line")
            << QString() << kPassword << kRolePassword << QStringList {"--password", kPassword} << "linha de comando";
    }

    void failureIsOneLineAndANonZeroExit()
    {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(QString, rolePassword);
        QFETCH(QStringList, extra);
        QFETCH(QString, says);
        const Run r
            = run(kHost, QStringList {"--server", server.isEmpty() ? server_ : server, "--user", "demo"} + extra,
                environment(password, rolePassword));
        // Above 0 rules out success as well as the -1 that run() gives for a crash.
        QVERIFY(r.exitCode > 0);
        const QString firstLine = r.err.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(firstLine.startsWith(QStringLiteral("r11-host: ")), qPrintable(r.err));
        QVERIFY2(firstLine.contains(says), qPrintable(firstLine));
        // Rows with extra arguments may print further lines after the first. For the others the
        // whole error text, without its final line end, must be that first line.
        if (extra.isEmpty())
            QCOMPARE(r.err.trimmed(), firstLine);
        // Neither the given nor the right passwords appear anywhere.
        for (const QString &secret : {password, rolePassword}) {
            QVERIFY2(!r.out.contains(secret), qPrintable(r.out));
            QVERIFY2(!r.err.contains(secret), qPrintable(r.err));
        }
        checkNoSecret(r);
    }

    // A password that shares letters with the file a message names hides
    // nothing: the library's own messages, and the database's naming only the
    // file, are shown whole.
    void aPasswordHidesNoMessageAboutSomethingElse_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::addColumn<QString>("says"); // %1: the file
        QTest::newRow("missing file, the password's letters in its name")
            << "demo"
            << "demo2.db" << QByteArray() << "Banco de dados não encontrado: %1";
        // The letter "o" also occurs in "Banco" and "encontrado", so hiding it wherever it appears
        // would garble the message itself.
        QTest::newRow("missing file, a one-letter password")
            << "o"
            << "nenhum.db" << QByteArray() << "Banco de dados não encontrado: %1";
        // This file exists and holds 4096 times the letter x, so the complaint must be about its
        // content and not about its absence.
        QTest::newRow("not a plant file, the password's letters in its name")
            << "demo"
            << "demo2-texto.db" << QByteArray(4096, 'x') << "O arquivo %1 não é um banco de dados de planta.";
    }

    // The password's letters rightly appear in the output here, so the complete error text is
    // compared instead of being searched for the password.
    void aPasswordHidesNoMessageAboutSomethingElse()
    {
        QFETCH(QString, password);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        const QString path = dir_.filePath(file);
        // A null content leaves the file uncreated. Otherwise the QFile goes out of scope at the
        // end of this block, which closes it before the host starts.
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        const Run r = run(kHost, {"--server", "sqlite:" + path, "--user", "demo", "--session-only"},
            environment(password, kRolePassword));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QStringLiteral("r11-host: %1\n").arg(says.arg(path)));
    }

    // No display and no platform chosen: the window would be offscreen, where
    // nobody can close it. Both ways of opening it are refused at once.
    void withoutADisplayTheWindowIsRefusedAtOnce_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("way");
        QTest::newRow("modal") << QStringList {} << "de forma modal.";
        QTest::newRow("modeless") << QStringList {"--modeless"} << "de forma não modal (--modeless).";
    }

    // The passwords are right and --session-only is not given, so the host gets as far as the
    // question of the window. Any one of the three variables left in place could give Qt a
    // platform to use, hence all are removed.
    void withoutADisplayTheWindowIsRefusedAtOnce()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, way);
        QProcessEnvironment env = environment(kPassword, kRolePassword);
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        const Run r = run(kHost, QStringList {"--server", server_, "--user", "demo"} + extra, env);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err,
            QStringLiteral("r11-host: Não há tela neste processo (DISPLAY vazio): a janela do relatório não pode ser "
                           "aberta %1 Abra-a numa sessão com tela, ou gere o relatório com o r11-report.\n")
                .arg(way));
    }

    // A platform chosen that cannot start: the plug-in's DBSyncXE fails with
    // its message where Qt would abort the host, modal or modeless alike.
    void aPlatformThatCannotStartFailsTheCall_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("why");
        const QString xcb = QStringLiteral("a plataforma \"xcb\" precisa de uma tela X, e DISPLAY está vazio");
        QTest::newRow("xcb without DISPLAY, modal") << QStringList {} << QStringLiteral("xcb") << xcb;
        QTest::newRow("xcb without DISPLAY, modeless") << QStringList {"--modeless"} << QStringLiteral("xcb") << xcb;
        QTest::newRow("a misspelt platform, modeless") << QStringList {"--modeless"} << QStringLiteral("xbc")
                                                       << QStringLiteral("a plataforma \"xbc\" não está instalada");
    }

    // Unlike the test above, QT_QPA_PLATFORM is set, so the refusal comes from the library and not
    // from the host's own check. Both display variables are removed, so that xcb has no screen on
    // any machine.
    void aPlatformThatCannotStartFailsTheCall()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, platform);
        QFETCH(QString, why);
        QProcessEnvironment env = environment(kPassword, kRolePassword);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const Run r = run(kHost, QStringList {"--server", server_, "--user", "demo"} + extra, env);
        QCOMPARE(r.exitCode, 1);
        // The start and the end of the message are pinned separately; what stands between them is
        // left open.
        QVERIFY2(
            r.err.startsWith(
                QStringLiteral("r11-host: A biblioteca do relatório não pode abrir janelas neste processo: ") + why),
            qPrintable(r.err));
        QVERIFY2(
            r.err.endsWith(QStringLiteral(". Abra-a numa sessão com tela, ou gere o relatório com o r11-report.\n")),
            qPrintable(r.err));
        QCOMPARE(r.out, QString()); // no session was set up
    }
};

// A QCoreApplication is enough to run child processes, so the test itself needs no display.
QTEST_GUILESS_MAIN(tst_Host)
#include "tst_host.moc"

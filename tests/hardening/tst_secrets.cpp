// The whole job run as a user runs it, with distinctive passwords: the plant
// database made by r11-plantdb, the report written by r11-report as CSV and
// PDF, the plug-in driven by r11-host with a wrong and then the right
// password. Everything the run produced (every process's output, every file
// under its private home, temporary and runtime folders, the PDF's text) is
// searched for the passwords, as UTF-8 and as UTF-16.
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// No password here is contained in another, so a hit on one is never a hit on a second.
const QString kUserPassword = QStringLiteral("Usuario-Segredo-5531x");
const QString kRolePassword = QStringLiteral("Papel-Segredo-8820y");
const QString kWrongPassword = QStringLiteral("Errada-Segredo-7719z");
// The quote splits this one in two. The last test also searches for the part after it, since a
// text cut at the quote would no longer hold the whole password.
const QString kQuotedRolePassword = QStringLiteral("Papel\"Aspas-Segredo-4471");

// One ended process. exitCode stays -1 unless the process exited by itself, and finished is true
// only if it ended within the time run() allows, without being killed.
struct Run {
    QString what;
    int exitCode = -1;
    bool finished = false;
    bool stayedInEventLoop = false; // a modeless window was still open when the run was ended
    QByteArray out, err;
};

// Where a secret was found, empty when nowhere: in the UTF-8 or UTF-16 form of the text.
QString foundIn(const QByteArray &bytes, const QString &secret, const QString &where)
{
    // size() counts 16-bit units, hence the doubling: the 21 characters of kUserPassword give 42
    // bytes. They stand in the machine's byte order, with no byte order mark.
    const QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
    if (bytes.contains(secret.toUtf8()))
        return where + QStringLiteral(" (UTF-8)");
    if (bytes.contains(utf16))
        return where + QStringLiteral(" (UTF-16)");
    return {};
}

// Text in a PDF is usually compressed or coded by glyph, so a search of the raw bytes would miss
// it. The "-" sends the text to standard output. If pdftotext cannot start, the result is empty,
// which the heading check in the whole job would catch.
QString pdfText(const QString &path)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    text.waitForFinished();
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace

// The tests share one folder tree, one database and the list of runs, and Qt Test calls the slots
// in the order they are declared. The whole job has to come before the test of the quoted
// password, which opens the database it made.
class tst_Secrets : public QObject {
    Q_OBJECT
    QTemporaryDir root_;
    QString work_, database_, today_;
    QList<Run> runs_;

    QString dir(const QString &name) const { return root_.filePath(name); }

    // The passwords reach the programs through these variables alone; no argument list below holds
    // one.
    QProcessEnvironment environment(const QString &userPassword, const QString &rolePassword) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "R11_PASSWORD", "R11_ROLE_PASSWORD"})
            env.remove(QLatin1String(name));
        // Each of these folders lies under root_, the tree that leaks() walks, so what a program
        // writes to its home, cache or temporary folder is searched too.
        env.insert(QStringLiteral("HOME"), dir(QStringLiteral("home")));
        env.insert(QStringLiteral("TMPDIR"), dir(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir(QStringLiteral("home/.cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The tests look for accented messages as UTF-8 bytes, so the programs must not fall back
        // to another encoding.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("R11_PASSWORD"), userPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), rolePassword);
        return env;
    }

    // Runs a program to its end. With a settled text: once the program has
    // written it and still runs a few seconds later, it sits in its event loop
    // (a modeless window nobody can close on the offscreen platform) and is ended.
    const Run &run(const QString &what, const QString &program, const QStringList &args,
        const QString &userPassword = kUserPassword, const QString &rolePassword = kRolePassword,
        const QByteArray &settled = QByteArray())
    {
        QProcess p;
        p.setProcessEnvironment(environment(userPassword, rolePassword));
        p.setWorkingDirectory(work_);
        // A program that reads its input meets the end of file at once instead of waiting for a
        // user.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program, args);
        Run r;
        r.what = what;
        if (!settled.isEmpty()) {
            QElapsedTimer clock;
            clock.start();
            // The output is gathered before each look, as the settled text may arrive split over
            // two reads. The wait of at most one second lets the loop notice the 240 s limit even
            // when the program is silent.
            while (!r.out.contains(settled) && p.state() != QProcess::NotRunning && clock.elapsed() < 240000) {
                p.waitForReadyRead(1000);
                r.out += p.readAllStandardOutput();
            }
            // A program that ends within these five seconds counts as finished but not as stayed
            // in its event loop, so a caller can tell a window left open from an early end after
            // the settled text.
            r.finished = p.waitForFinished(5000);
            if (!r.finished && r.out.contains(settled)) {
                r.stayedInEventLoop = true;
                p.terminate();
                r.finished = p.waitForFinished(10000);
            }
        } else {
            r.finished = p.waitForFinished(240000);
        }
        // Reached when a time limit ran out. finished keeps its false value, so the caller still
        // sees the timeout after the kill.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        // An end by a signal, terminate() included where the program does not handle it, gives -1
        // and not a code of the program's own.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Appended, because the loop above may already have taken part of the output. Standard
        // error was not read before, so it comes whole.
        r.out += p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        runs_ << r;
        // The reference points into runs_, and the next append may move the list's storage: read
        // the result before calling run() again.
        return runs_.last();
    }

    // Every place of the run where one of the secrets stands.
    QStringList leaks(const QStringList &secrets) const
    {
        // An entry names the place and the encoding but not the password, so the failure message
        // does not print it.
        QStringList found;
        auto search = [&](const QByteArray &bytes, const QString &where) {
            for (const QString &s : secrets) {
                const QString at = foundIn(bytes, s, where);
                if (!at.isEmpty())
                    found << at;
            }
        };
        for (const Run &r : runs_) {
            search(r.out, r.what + QStringLiteral(": standard output"));
            search(r.err, r.what + QStringLiteral(": standard error"));
        }
        // Hidden is needed to enter .config, .cache and .local, where programs keep settings and
        // caches.
        QDirIterator files(root_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                search(f.readAll(), path);
            // A PDF is searched twice: its raw bytes above, which may hold plain metadata, and its
            // extracted text here.
            if (path.endsWith(QLatin1String(".pdf")))
                search(pdfText(path).toUtf8(), path + QStringLiteral(" (its text)"));
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        for (const char *d : {"home/.config", "home/.cache", "home/.local/share", "tmp", "run", "work"})
            QVERIFY(QDir().mkpath(dir(QLatin1String(d))));
        // The XDG rules ask for a runtime folder open to its owner alone (mode 0700).
        QFile::setPermissions(
            dir(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        work_ = dir(QStringLiteral("work"));
        database_ = work_ + QStringLiteral("/plant.db");
        today_ = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    }

    // Tests the search itself: an empty result from leaks() proves something only if foundIn() can
    // find a password.
    void theSearchFindsAPasswordInEachForm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("found");
        const QString s = kUserPassword;
        QTest::newRow("UTF-8 inside other text") << ("x=" + s.toUtf8() + "\n") << true;
        QTest::newRow("UTF-16") << QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2) << true;
        // 20 of the 21 characters do not count: only a whole password is a match.
        QTest::newRow("cut short") << s.left(s.size() - 1).toUtf8() << false;
        QTest::newRow("the other password") << kRolePassword.toUtf8() << false;
    }

    void theSearchFindsAPasswordInEachForm()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, found);
        QCOMPARE(!foundIn(bytes, kUserPassword, QStringLiteral("sample")).isEmpty(), found);
    }

    void theWholeJobLeavesNoPasswordAnywhere()
    {
        // The database comes first, as the report and the host both open it. Its single day starts
        // at today_, the same date the report asks for, and the fixed seed keeps the data the same
        // from run to run for a given day.
        const Run &create = run(QStringLiteral("r11-plantdb create"), QStringLiteral(R11_PLANTDB_PROGRAM),
            {QStringLiteral("create"), database_, QStringLiteral("--carcasses"), QStringLiteral("400"),
                QStringLiteral("--days"), QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("1"),
                QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--first-day"), today_});
        QVERIFY2(create.finished && create.exitCode == 0, create.err.constData());

        const QString csv = work_ + QStringLiteral("/r11.csv"), pdf = work_ + QStringLiteral("/r11.pdf");
        const QString server = QStringLiteral("sqlite:") + database_;
        const Run &report = run(QStringLiteral("r11-report"), QStringLiteral(R11_REPORT_PROGRAM),
            {QStringLiteral("--server"), server, QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--line"), QStringLiteral("1"),
                QStringLiteral("--date"), today_, QStringLiteral("--csv"), csv, QStringLiteral("--pdf"), pdf});
        QVERIFY2(report.finished && report.exitCode == 0, report.err.constData());
        QVERIFY(QFileInfo(csv).size() > 0);
        QVERIFY(QFileInfo(pdf).size() > 1000);
        QVERIFY(
            pdfText(pdf).contains(QStringLiteral("Carcaças Desclassificadas - pH"))); // the text search sees the text

        const QStringList host = {QStringLiteral("--plugin"), QStringLiteral(R11PH_LIBRARY), QStringLiteral("--server"),
            server, QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--company"), QStringLiteral("1")};
        // No settled text is given, so the host must end by itself. A window opened despite the
        // wrong password would run into the time limit and fail the finished check.
        const Run &wrong = run(QStringLiteral("r11-host, wrong password"), QStringLiteral(R11_HOST_PROGRAM),
            host + QStringList {QStringLiteral("--modeless")}, kWrongPassword);
        QVERIFY(wrong.finished);
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY2(wrong.err.contains("Usuário ou senha inválidos"), wrong.err.constData());

        // r11-host keeps a modeless window open until the user closes it: a failing export
        // ends it at once, an open window keeps it running after the session line.
        const Run &right = run(QStringLiteral("r11-host, right password"), QStringLiteral(R11_HOST_PROGRAM),
            host + QStringList {QStringLiteral("--modeless")}, kUserPassword, kRolePassword, "Sessão configurada");
        // True only if the session line was written and the host still ran five seconds later.
        QVERIFY2(right.stayedInEventLoop, right.err.constData());
        QVERIFY(right.finished);

        // Comes last, so that it covers the output of all four runs and the files they left. The
        // wrong password counts as well: a refused login must not echo it.
        const QStringList found = leaks({kUserPassword, kRolePassword, kWrongPassword});
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }

    void aRolePasswordWithADoubleQuoteIsRefusedUnshown_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("r11-host") << QStringLiteral(R11_HOST_PROGRAM);
        QTest::newRow("r11-report") << QStringLiteral(R11_REPORT_PROGRAM);
    }

    void aRolePasswordWithADoubleQuoteIsRefusedUnshown()
    {
        QFETCH(QString, program);
        QVERIFY(QFileInfo::exists(database_)); // made by the whole job above
        const QString server = QStringLiteral("sqlite:") + database_;
        // Each program gets its own arguments for reaching the login: the host stops after the
        // session, the report names a CSV file that must not appear.
        const QStringList args = program.endsWith(QLatin1String("r11-host"))
            ? QStringList {QStringLiteral("--plugin"), QStringLiteral(R11PH_LIBRARY), QStringLiteral("--server"),
                server, QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--session-only")}
            : QStringList {QStringLiteral("--server"), server, QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--date"), today_,
                QStringLiteral("--csv"), work_ + QStringLiteral("/aspas.csv")};
        // Marks where this row's run will stand. After the whole job's four runs it is 4, and the
        // mid() below then keeps just the fifth. That replaces the list r points into, so r is not
        // read afterwards. The files under root_ are still searched in full.
        const int before = int(runs_.size());
        const Run &r = run(QFileInfo(program).fileName() + QStringLiteral(", quoted role password"), program, args,
            kUserPassword, kQuotedRolePassword);
        QVERIFY(r.finished);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("aspas duplas"), r.err.constData());
        QVERIFY(!QFileInfo::exists(work_ + QStringLiteral("/aspas.csv")));
        // Neither the password nor the part after its quote shows anywhere.
        runs_ = runs_.mid(before);
        const QStringList found = leaks({kQuotedRolePassword, QStringLiteral("Aspas-Segredo-4471")});
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }
};

// No GUI application is needed here: the windows belong to the programs started.
QTEST_GUILESS_MAIN(tst_Secrets)
#include "tst_secrets.moc"

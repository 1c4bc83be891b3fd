// What the three programs do alike at their edge with the user: a command
// line they do not understand is answered in one line that names what is
// wrong and points to --help, with exit code 2 and nothing touched; their
// usage texts begin with "uso:"; --help of the two that take a server names
// its forms; and run as cron or su runs them (no XDG_RUNTIME_DIR, no display)
// the headless runs print nothing on standard error, Qt's warnings included,
// also over chambers named in scripts no installed font can shape.
#include "support/toolharness.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace r11::test;

namespace {

// The build defines these macros as string literals holding the programs' paths; name() takes the
// part after the last slash for the messages.
const QByteArray kReport = QByteArrayLiteral(R11_REPORT_PROGRAM);
const QByteArray kPlantDb = QByteArrayLiteral(R11_PLANTDB_PROGRAM);
const QByteArray kHost = QByteArrayLiteral(R11_HOST_PROGRAM);
// Both passwords reach the programs through the environment that cronEnvironment() builds, not
// through the command line.
const QString kUserPassword = QStringLiteral("senha-do-teste");
const QString kRolePassword = QStringLiteral("papel-do-teste");

QString name(const QByteArray &program)
{
    return QFile::decodeName(program).section(QLatin1Char('/'), -1);
}

// As cron or su start a program: none of the session's runtime folder, no
// display, no platform chosen; the passwords the run needs.
QStringList cronEnvironment(const QString &home)
{
    QStringList env;
    // cleanEnvironment() has already dropped the caller's R11_ variables, so the ones given here
    // are the only ones passed on. Setting LC_ALL keeps the caller's locale from changing what the
    // programs print.
    for (const QString &e : cleanEnvironment({"HOME=" + home, "R11_PASSWORD=" + kUserPassword,
             "R11_ROLE_PASSWORD=" + kRolePassword, "R11_NEW_PASSWORD=nova-senha", "LC_ALL=C.UTF-8"})) {
        // The filter runs over the finished list, so it takes out the session variables
        // cleanEnvironment() keeps, such as XDG_RUNTIME_DIR and QT_QPA_PLATFORM.
        const QString variable = e.section(QLatin1Char('='), 0, 0);
        if (variable.startsWith(QLatin1String("XDG_")) || variable.startsWith(QLatin1String("QT_"))
            || variable == QLatin1String("DISPLAY") || variable == QLatin1String("WAYLAND_DISPLAY"))
            continue;
        env << e;
    }
    return env;
}

} // namespace

// Builds one database for the whole class and gives rows that need it a copy in a fresh Folder, so
// no row sees what another one wrote. That folder is both the working folder and HOME of the
// program, which lets the rows use relative names such as plant.db.
class tst_Conventions : public QObject {
    Q_OBJECT
    QTemporaryDir shared_;
    QString plant_; // a small demo database, copied into each row's folder

private slots:
    void initTestCase()
    {
        QVERIFY(shared_.isValid());
        plant_ = shared_.filePath(QStringLiteral("plant.db"));
        // The day and the line number made here are the ones the report rows ask for later;
        // changing one side alone would leave those reports without their data.
        const Outcome made = run({kPlantDb,
            bytes({"create", plant_, "--carcasses", "40", "--days", "1", "--lines", "1", "--first-day", "04/03/2024"}),
            cronEnvironment(shared_.path()), QFile::encodeName(shared_.path())});
        // A failure in initTestCase() makes Qt Test skip the other test functions, so the
        // program's own error text is shown here.
        QVERIFY2(made.exitCode == 0, made.err.constData());
    }

    // Qt Test runs a slot once for each row its _data slot adds, and QFETCH finds the columns by
    // name and type.
    void refusedCommandLine_data();
    void refusedCommandLine();
    void usageText_data();
    void usageText();
    void headlessRunWithoutRuntimeFolder_data();
    void headlessRunWithoutRuntimeFolder();
    void onlyTheToolsOwnMessages_data();
    void onlyTheToolsOwnMessages();
};

void tst_Conventions::refusedCommandLine_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // the whole of standard error after "<program>: "

    // Shared by all rows with --bogus: wherever the option stands, and whether or not a value
    // follows, the answer is the same line.
    const QString unknown = QStringLiteral("opção desconhecida: --bogus (--help mostra o uso)\n");
    QTest::newRow("r11-report, an unknown option") << kReport << QStringList {"--bogus"} << unknown;
    QTest::newRow("r11-report, an unknown option after valid ones")
        << kReport << QStringList {"--server", "sqlite:plant.db", "--user", "demo", "--bogus", "x"} << unknown;
    QTest::newRow("r11-host, an unknown option") << kHost << QStringList {"--bogus"} << unknown;
    QTest::newRow("r11-host, an unknown option after valid ones")
        << kHost << QStringList {"--server", "sqlite:plant.db", "--bogus"} << unknown;
    // Here the option stands where a command belongs, and is still to be answered as an unknown
    // option, not an unknown command.
    QTest::newRow("r11-plantdb, an unknown option") << kPlantDb << QStringList {"--bogus"} << unknown;
    // The file name comes before the bad option, so a program that acted while still reading its
    // arguments would leave novo.db behind and fail the comparison of listings.
    QTest::newRow("r11-plantdb create, an unknown option last")
        << kPlantDb << QStringList {"create", "novo.db", "--bogus"} << unknown;
    QTest::newRow("r11-plantdb create, an unknown option with a value")
        << kPlantDb << QStringList {"create", "novo.db", "--bogus", "5"} << unknown;
    QTest::newRow("r11-plantdb query, an unknown option")
        << kPlantDb << QStringList {"query", "plant.db", "--bogus", "SELECT 1 FROM DUAL"} << unknown;
    QTest::newRow("r11-plantdb grant, an unknown option")
        << kPlantDb << QStringList {"grant", "plant.db", "demo", "--bogus", "1"} << unknown;
    // The misspelt command has to come back in the message as it was typed.
    QTest::newRow("r11-plantdb, an unknown command")
        << kPlantDb << QStringList {"grnat", "plant.db"}
        << QStringLiteral("comando desconhecido: grnat (--help mostra o uso)\n");
    QTest::newRow("r11-plantdb grant without a company")
        << kPlantDb << QStringList {"grant", "plant.db", "demo"}
        << QStringLiteral("uso: r11-plantdb grant ARQUIVO USUARIO EMPRESA... (--help mostra o uso)\n");
    // The statement is the last argument query takes, so the message has to name the word after
    // it.
    QTest::newRow("r11-plantdb query with one argument too many")
        << kPlantDb << QStringList {"query", "plant.db", "--user", "demo", "SELECT 1 FROM DUAL", "mais"}
        << QStringLiteral("argumento a mais: mais (--help mostra o uso)\n");
}

void tst_Conventions::refusedCommandLine()
{
    QFETCH(QByteArray, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    Folder folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::copy(plant_, folder.filePath(QStringLiteral("plant.db"))));
    // Taken after the copy, so plant.db is part of both listings. HOME is this folder too, which
    // means a settings or cache file written under the home folder would show up as a difference.
    const QStringList before = snapshot(folder.path());

    const Outcome o
        = run({program, bytes(arguments), cronEnvironment(folder.path()), QFile::encodeName(folder.path())});
    // Comes before the comparisons so that a hang or a replaced device is reported as such and not
    // as a mismatch of texts.
    QVERIFY2(runProblem(o).isEmpty(), qPrintable(runProblem(o)));
    // Compared whole: a second line or a Qt warning fails the row as surely as a wrong message.
    QCOMPARE(QString::fromUtf8(o.err), name(program) + QStringLiteral(": ") + message);
    QCOMPARE(o.exitCode, 2);
    QCOMPARE(o.out, QByteArray());
    QCOMPARE(snapshot(folder.path()), before);
}

void tst_Conventions::usageText_data()
{
    QTest::addColumn<QByteArray>("program");
    // Chooses the checks on the forms of a server, which r11-plantdb is not asked to pass.
    QTest::addColumn<bool>("takesServer");
    QTest::newRow("r11-report") << kReport << true;
    QTest::newRow("r11-host") << kHost << true;
    QTest::newRow("r11-plantdb") << kPlantDb << false;
}

void tst_Conventions::usageText()
{
    QFETCH(QByteArray, program);
    QFETCH(bool, takesServer);
    Folder folder;
    QVERIFY(folder.isValid());
    // No database is copied into this folder, so --help has to answer without one.
    const Outcome o = run({program, {"--help"}, cronEnvironment(folder.path()), QFile::encodeName(folder.path())});
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.err, QByteArray());
    const QString help = QString::fromUtf8(o.out);
    // The space after the name makes sure the whole program name stands there and not just the
    // beginning of a longer one.
    QVERIFY2(help.startsWith(QStringLiteral("uso: ") + name(program) + QLatin1Char(' ')), qPrintable(help));
    // The capitalised form may not appear anywhere in the text, not only at its start.
    QVERIFY2(!help.contains(QLatin1String("Uso:")), qPrintable(help));
    if (takesServer) {
        QVERIFY2(help.contains(QLatin1String("--server SERVIDOR")), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("SERVIDOR: sqlite:ARQUIVO é o banco de dados de planta embutido")),
            qPrintable(help));
        QVERIFY2(
            help.contains(QStringLiteral("qualquer outro nome é o identificador de conexão do servidor de produção")),
            qPrintable(help));
    }
}

void tst_Conventions::headlessRunWithoutRuntimeFolder_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QStringList>("arguments");
    // Left empty by the rows that write no new file; for those only the exit code and standard
    // error count.
    QTest::addColumn<QString>("output"); // a file the run writes

    // The options common to the three report rows, which differ in the output format alone.
    const QStringList report {
        "--server", "sqlite:plant.db", "--user", "demo", "--company", "1", "--line", "1", "--date", "04/03/2024"};
    QTest::newRow("r11-report to PDF") << kReport << report + QStringList {"--pdf", "dia.pdf"} << "dia.pdf";
    QTest::newRow("r11-report to CSV") << kReport << report + QStringList {"--csv", "dia.csv"} << "dia.csv";
    QTest::newRow("r11-report to an archive") << kReport << report + QStringList {"--raf", "dia.raf"} << "dia.raf";
    QTest::newRow("r11-plantdb create") << kPlantDb
                                        << QStringList {"create", "novo.db", "--carcasses", "10", "--days", "1",
                                               "--lines", "1"}
                                        << "novo.db";
    QTest::newRow("r11-plantdb query") << kPlantDb
                                       << QStringList {"query", "plant.db", "--user", "demo", "SELECT 1 X FROM DUAL"}
                                       << QString();
    QTest::newRow("r11-plantdb grant") << kPlantDb << QStringList {"grant", "plant.db", "demo", "1"} << QString();
    // With --session-only the program can be run here although the environment names no display.
    QTest::newRow("r11-host, the session only")
        << kHost << QStringList {"--server", "sqlite:plant.db", "--user", "demo", "--company", "1", "--session-only"}
        << QString();
}

void tst_Conventions::headlessRunWithoutRuntimeFolder()
{
    QFETCH(QByteArray, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    Folder folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::copy(plant_, folder.filePath(QStringLiteral("plant.db"))));

    const Outcome o
        = run({program, bytes(arguments), cronEnvironment(folder.path()), QFile::encodeName(folder.path())});
    QVERIFY2(runProblem(o).isEmpty(), qPrintable(runProblem(o)));
    QCOMPARE(QString::fromUtf8(o.err), QString());
    QCOMPARE(o.exitCode, 0);
    // size() is 0 for a missing file as well, so this one check covers both a file not written and
    // an empty one.
    if (!output.isEmpty())
        QVERIFY(QFile(folder.filePath(output)).size() > 0);
}

void tst_Conventions::onlyTheToolsOwnMessages_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // all of standard error

    // Each chamber's name ends in a Devanagari letter: Qt warns of every
    // installed font that it has no OpenType tables for the script.
    const QStringList report {
        "--server", "sqlite:plant.db", "--user", "demo", "--company", "1", "--line", "1", "--date", "04/03/2024"};
    QTest::newRow("r11-report to PDF") << kReport << report + QStringList {"--pdf", "dia.pdf"} << 0 << QString();
    // The test function has already made a dia.raf, so this run finds a file of that name in
    // place.
    QTest::newRow("r11-report to an archive and PDF")
        << kReport << report + QStringList {"--raf", "dia.raf", "--pdf", "dia.pdf"} << 0 << QString();
    // Reads the dia.raf that the test function writes before it runs the row; on its own the row
    // would have no archive to open.
    QTest::newRow("r11-report, an archive back to PDF")
        << kReport << QStringList {"--open-raf", "dia.raf", "--pdf", "de-novo.pdf"} << 0 << QString();
    // The one row with text on standard error: the folder nao/existe is not there, and the
    // program's message must stand alone, without font warnings around it.
    QTest::newRow("r11-report, its own failure")
        << kReport << report + QStringList {"--pdf", "nao/existe/dia.pdf"} << 2
        << QStringLiteral("r11-report: --pdf: não foi possível usar a pasta 'nao/existe': arquivo ou pasta inexistente "
                          "(--help mostra o uso)\n");
    QTest::newRow("r11-plantdb query of the chambers")
        << kPlantDb << QStringList {"query", "plant.db", "--user", "demo", "SELECT DESCRICAO FROM TALVEX_MAT.CAMARA"}
        << 0 << QString();
}

void tst_Conventions::onlyTheToolsOwnMessages()
{
    QFETCH(QByteArray, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    Folder folder;
    QVERIFY(folder.isValid());
    const QString plant = folder.filePath(QStringLiteral("plant.db"));
    QVERIFY(QFile::copy(plant_, plant));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(plant).constData(), &db), SQLITE_OK);
    // The quotes make the dot part of a single table name; without them SQLite would look for a
    // table CAMARA in a schema TALVEX_MAT. Chamber 3 becomes "Câmara 3 अ".
    const int renamed = sqlite3_exec(db,
        "UPDATE \"TALVEX_MAT.CAMARA\" SET DESCRICAO = 'Câmara ' || NUMERO_CAMARA || ' अ'", nullptr, nullptr, nullptr);
    // Closed before the result is compared, because a failing QCOMPARE returns at once and would
    // leave the database open.
    sqlite3_close(db);
    QCOMPARE(renamed, SQLITE_OK);
    // The run that prepares the archive and the run under test get the same environment.
    const QStringList env = cronEnvironment(folder.path());
    // The archive that a run over those chambers wrote.
    const Outcome archived = run({kReport,
        bytes({"--server", "sqlite:plant.db", "--user", "demo", "--company", "1", "--line", "1", "--date", "04/03/2024",
            "--raf", "dia.raf"}),
        env, QFile::encodeName(folder.path())});
    // Checked by itself, so a failed preparation is not mistaken for a failure of the row.
    QCOMPARE(archived.exitCode, 0);

    const Outcome o = run({program, bytes(arguments), env, QFile::encodeName(folder.path())});
    QVERIFY2(runProblem(o).isEmpty(), qPrintable(runProblem(o)));
    QCOMPARE(QString::fromUtf8(o.err), err);
    QCOMPARE(o.exitCode, exitCode);
}

// The test needs no GUI application of its own, as the programs run as separate processes.
QTEST_GUILESS_MAIN(tst_Conventions)
#include "tst_conventions.moc"

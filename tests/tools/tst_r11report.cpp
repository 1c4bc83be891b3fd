// r11-report, the built program, over hostile and clumsy outputs and input in
// a folder of its own: devices, FIFOs, links and folders as output names, one
// file named twice, a second output that fails, standard output full or
// closed, repeated options, numbers that are none, an endless password. Each
// row says the exit code, the message, what reached a FIFO or standard
// output, and every file of the folder afterwards.
#include "support/plantsummary.h"
#include "support/toolharness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <unistd.h>

using namespace r11::test;

namespace {

// R11_REPORT_PROGRAM and R11_PLANTDB_PROGRAM have to reach this file as string literals, because
// QByteArrayLiteral accepts nothing else; they name the programs that run() starts.
const QByteArray kTool = QByteArrayLiteral(R11_REPORT_PROGRAM);
const QByteArray kPlantDb = QByteArrayLiteral(R11_PLANTDB_PROGRAM);
// The databases are created with these two passwords and the report runs log in with the same two,
// so a change here reaches both sides together.
const QString kUserPassword = QStringLiteral("senha-do-relatorio");
const QString kRolePassword = QStringLiteral("papel-do-relatorio");

} // namespace

// initTestCase fills the three byte arrays once and the tests only read them. Output folders are
// made afresh inside the tests, so rows share nothing but the two databases in shared_.
class tst_R11Report : public QObject {
    Q_OBJECT
    QTemporaryDir shared_;
    QByteArray server_; // "sqlite:<small demo database>"
    QByteArray bigServer_; // one long day, for a PDF that takes a while
    QByteArray line_;

    // Builds the argument list without the program name. The caller's part goes last, so a row
    // that adds "--line", "2" produces a second --line after the one given here, which is how the
    // rows on repeated --line and --date work. The date is fixed while makeDatabase passes no
    // first day, so it relies on the day the creating program picks by itself.
    QList<QByteArray> report(const QByteArray &server, QList<QByteArray> more) const
    {
        return QList<QByteArray> {"--server", server, "--user", "demo", "--line", line_, "--date", "04/03/2024"} + more;
    }

    // Runs the creating program inside shared_, where the bare name is enough, but returns a full
    // path, because the report tool later runs in a different folder.
    QByteArray makeDatabase(const QString &name, const QStringList &options)
    {
        const Outcome made = run({kPlantDb, bytes(QStringList {"create", name} + options),
            cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword}),
            QFile::encodeName(shared_.path())});
        // QVERIFY returns without a value and so cannot stand in a function that returns a
        // QByteArray. A failed creation therefore shows up as a warning carrying the program's own
        // words, and the run goes on to initTestCase's check.
        if (made.exitCode != 0)
            qWarning("%s", made.err.constData());
        // Overwritten by each call, so after initTestCase it holds the line of the big database.
        // report() uses it for both servers, which means the two databases must agree on that
        // line.
        line_ = firstSlaughterLine(made.out);
        return "sqlite:" + QFile::encodeName(shared_.filePath(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(shared_.isValid());
        server_ = makeDatabase(QStringLiteral("plant.db"), {"--carcasses", "40", "--days", "1", "--lines", "1"});
        // 20000 carcasses against 40: the PDF has to take long enough for the interruption test to
        // catch its temporary file half written.
        bigServer_ = makeDatabase(
            QStringLiteral("big.db"), {"--carcasses", "20000", "--days", "1", "--lines", "1", "--ph-rate", "0.5"});
        QVERIFY(!line_.isEmpty());
    }

    // Qt Test pairs these by name: the slot ending in _data builds the table, then the other one
    // runs once per row.
    void hostileOutputsAndInput_data();
    void hostileOutputsAndInput();
    void interruptedPdfLeavesNothing_data();
    void interruptedPdfLeavesNothing();
};

// In this table exit code 0 goes with a finished report, 1 with a failure while writing or while
// reading the password, and 2 with a command line that is refused. The rows with 1 or 2 expect no
// output and an unchanged folder, so a new failure row normally ends in "none".
void tst_R11Report::hostileOutputsAndInput_data()
{
    // Values streamed into a row must follow the order of these columns and match their types
    // exactly, or Qt Test stops with an assertion. A plain string literal is accepted for a
    // QString column and read as UTF-8, which the accented messages need.
    QTest::addColumn<QList<QByteArray>>("arguments"); // after the server, user, line and date
    QTest::addColumn<Stdout>("out");
    QTest::addColumn<Stdin>("in"); // Endless: no R11_PASSWORD, /dev/zero to read it from
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // part of standard error; empty: nothing on it
    QTest::addColumn<QString>("stdoutGot"); // describeContent() of standard output; empty: nothing
    QTest::addColumn<QString>("fifoGot"); // what the FIFO's reader got; empty: nothing
    QTest::addColumn<QStringList>("files"); // changes to the folder's standard entries

    using L = QList<QByteArray>;
    const QStringList none;
    const Stdout pipe = Stdout::Pipe;
    const Stdin quiet = Stdin::Empty;
    const QString noText;

    QTest::newRow("csv to a new file") << L {"--csv", "novo.csv"} << pipe << quiet << 0 << noText << noText << noText
                                       << QStringList {"novo.csv: 644 csv"};
    // A freshly created file shows 644 in the row above, so 640 here proves that the new content
    // took over the mode of the file it replaced.
    QTest::newRow("csv over an existing file keeps its mode") << L {"--csv", "old.csv"} << pipe << quiet << 0 << noText
                                                              << noText << noText << QStringList {"old.csv: 640 csv"};
    // Only alvo.csv, the file behind the link, may differ. Renaming a finished temporary over the
    // name as given would turn link.csv itself into a regular file, and the snapshot would show
    // it.
    QTest::newRow("csv through a link replaces the file, not the link") << L {"--csv",
        "link.csv"} << pipe << quiet << 0 << noText << noText << noText << QStringList {"alvo.csv: 644 csv"};
    // The link's target does not exist yet, so it has to be worked out from the link and created
    // under its own name, while solto.csv stays a link.
    QTest::newRow("csv through a dangling link makes the file it names") << L {"--csv",
        "solto.csv"} << pipe << quiet << 0 << noText << noText << noText << QStringList {"novo-alvo.csv: 644 csv"};
    // "none" matters as much as the content: the FIFO must still be a FIFO afterwards, not a
    // regular file put in its place.
    QTest::newRow("csv onto a FIFO streams into it")
        << L {"--csv", "fifo"} << pipe << quiet << 0 << noText << noText << "csv" << none;
    QTest::newRow("csv onto a link to /dev/null")
        << L {"--csv", "nulo"} << pipe << quiet << 0 << noText << noText << noText << none;
    QTest::newRow("csv onto /dev/null") << L {"--csv", "/dev/null"} << pipe << quiet << 0 << noText << noText << noText
                                        << none;
    // Opening /dev/full succeeds and writing to it fails with "no space left", so this reaches the
    // write path and gives 1, not the 2 of a refused name.
    QTest::newRow("csv onto /dev/full fails")
        << L {"--csv", "/dev/full"} << pipe << quiet << 1
        << "não foi possível escrever em '/dev/full': não há espaço no dispositivo" << noText << noText << none;
    QTest::newRow("csv to standard output")
        << L {"--csv", "-"} << pipe << quiet << 0 << noText << "csv" << noText << none;
    QTest::newRow("csv to a full standard output")
        << L {"--csv", "-"} << Stdout::Full << quiet << 1 << "não foi possível escrever na saída padrão: não há espaço"
        << noText << noText << none;
    QTest::newRow("csv to a closed standard output")
        << L {"--csv", "-"} << Stdout::Closed << quiet << 1
        << "não foi possível escrever na saída padrão: a saída está fechada" << noText << noText << none;
    QTest::newRow("pdf to a new file") << L {"--pdf", "novo.pdf"} << pipe << quiet << 0 << noText << noText << noText
                                       << QStringList {"novo.pdf: 644 pdf"};
    QTest::newRow("pdf onto a FIFO streams into it")
        << L {"--pdf", "fifo"} << pipe << quiet << 0 << noText << noText << "pdf" << none;
    QTest::newRow("pdf to standard output")
        << L {"--pdf", "-"} << pipe << quiet << 0 << noText << "pdf" << noText << none;
    QTest::newRow("archive to a new file") << L {"--raf", "novo.raf"} << pipe << quiet << 0 << noText << noText
                                           << noText << QStringList {"novo.raf: 644 raf"};
    QTest::newRow("archive and pdf of one run")
        << L {"--pdf", "novo.pdf", "--raf", "novo.raf"} << pipe << quiet << 0 << noText << noText << noText
        << QStringList {"novo.pdf: 644 pdf", "novo.raf: 644 raf"};
    QTest::newRow("archive onto a FIFO streams into it")
        << L {"--raf", "fifo"} << pipe << quiet << 0 << noText << noText << "raf" << none;
    QTest::newRow("archive to standard output")
        << L {"--raf", "-"} << pipe << quiet << 0 << noText << "raf" << noText << none;
    // x.pdf does not exist, so the clash has to be found from where the names lead, before
    // anything is created.
    QTest::newRow("one file for the pdf and the archive")
        << L {"--pdf", "x.pdf", "--raf", "x.pdf"} << pipe << quiet << 2 << "--raf: 'x.pdf' é o mesmo arquivo de --pdf"
        << noText << noText << none;
    // The PDF is named first and could be written, yet novo.pdf must not appear: outputs may be
    // put in place only once the others have succeeded too.
    QTest::newRow("a failing archive leaves the pdf unwritten")
        << L {"--pdf", "novo.pdf", "--raf", "/dev/full"} << pipe << quiet << 1
        << "--raf: não foi possível escrever em '/dev/full': não há espaço no dispositivo" << noText << noText << none;
    QTest::newRow("xlsx to a new file") << L {"--xlsx", "novo.xlsx"} << pipe << quiet << 0 << noText << noText << noText
                                        << QStringList {"novo.xlsx: 644 xlsx"};
    QTest::newRow("xlsx over an existing file keeps its mode")
        << L {"--xlsx", "old.csv"} << pipe << quiet << 0 << noText << noText << noText
        << QStringList {"old.csv: 640 xlsx"};
    QTest::newRow("xlsx through a link replaces the file, not the link") << L {"--xlsx",
        "link.csv"} << pipe << quiet << 0 << noText << noText << noText << QStringList {"alvo.csv: 644 xlsx"};
    QTest::newRow("xlsx onto a FIFO streams into it")
        << L {"--xlsx", "fifo"} << pipe << quiet << 0 << noText << noText << "xlsx" << none;
    QTest::newRow("xlsx onto a link to /dev/null")
        << L {"--xlsx", "nulo"} << pipe << quiet << 0 << noText << noText << noText << none;
    QTest::newRow("xlsx to standard output")
        << L {"--xlsx", "-"} << pipe << quiet << 0 << noText << "xlsx" << noText << none;
    QTest::newRow("xlsx onto /dev/full fails")
        << L {"--xlsx", "/dev/full"} << pipe << quiet << 1
        << "--xlsx: não foi possível escrever em '/dev/full': não há espaço no dispositivo" << noText << noText << none;
    QTest::newRow("xlsx to a closed standard output")
        << L {"--xlsx", "-"} << Stdout::Closed << quiet << 1
        << "não foi possível escrever na saída padrão: a saída está fechada" << noText << noText << none;
    QTest::newRow("xlsx, csv, pdf and archive of one run")
        << L {"--csv", "novo.csv", "--pdf", "novo.pdf", "--raf", "novo.raf", "--xlsx", "novo.xlsx"} << pipe << quiet
        << 0 << noText << noText << noText
        << QStringList {"novo.csv: 644 csv", "novo.pdf: 644 pdf", "novo.raf: 644 raf", "novo.xlsx: 644 xlsx"};
    // Here the first output already exists, so the old content must survive as well; writing into
    // old.csv directly would lose it before the workbook fails.
    QTest::newRow("a failing workbook leaves the csv as it was")
        << L {"--csv", "old.csv", "--xlsx", "/dev/full"} << pipe << quiet << 1
        << "--xlsx: não foi possível escrever em '/dev/full': não há espaço no dispositivo" << noText << noText << none;
    QTest::newRow("a failing pdf leaves the workbook unwritten")
        << L {"--xlsx", "novo.xlsx", "--pdf", "/dev/full"} << pipe << quiet << 1
        << "--pdf: não foi possível escrever em '/dev/full'" << noText << noText << none;
    QTest::newRow("xlsx given a folder") << L {"--xlsx", "pasta"} << pipe << quiet << 2
                                         << "--xlsx: 'pasta' é uma pasta; informe um arquivo" << noText << noText
                                         << none;
    QTest::newRow("one file for the csv and the workbook")
        << L {"--csv", "x.csv", "--xlsx", "x.csv"} << pipe << quiet << 2 << "--xlsx: 'x.csv' é o mesmo arquivo de --csv"
        << noText << noText << none;
    QTest::newRow("--xlsx twice") << L {"--xlsx", "a.xlsx", "--xlsx", "b.xlsx"} << pipe << quiet << 2
                                  << "--xlsx foi informada mais de uma vez" << noText << noText << none;
    QTest::newRow("--raf twice") << L {"--raf", "a.raf", "--raf", "b.raf"} << pipe << quiet << 2
                                 << "--raf foi informada mais de uma vez" << noText << noText << none;
    // --pdf by itself would be allowed here. The conflict comes from the --server, --user, --line
    // and --date that report() puts in front.
    QTest::newRow("an archive to reopen beside a run")
        << L {"--open-raf", "a.raf", "--pdf", "b.pdf"} << pipe << quiet << 2 << "--open-raf só se combina com --pdf"
        << noText << noText << none;
    QTest::newRow("pdf given a folder: the csv is not touched")
        << L {"--csv", "old.csv", "--pdf", "pasta"} << pipe << quiet << 2
        << "--pdf: 'pasta' é uma pasta; informe um arquivo" << noText << noText << none;
    QTest::newRow("one file for both outputs")
        << L {"--csv", "x.csv", "--pdf", "x.csv"} << pipe << quiet << 2 << "--pdf: 'x.csv' é o mesmo arquivo de --csv"
        << noText << noText << none;
    // The names differ and only following link.csv shows that both lead to alvo.csv, so comparing
    // the text of the arguments would miss it.
    QTest::newRow("one file for both outputs, once through a link")
        << L {"--csv", "link.csv", "--pdf", "alvo.csv"} << pipe << quiet << 2 << "'alvo.csv' é o mesmo arquivo de --csv"
        << noText << noText << none;
    QTest::newRow("one file for both outputs, spelt two ways")
        << L {"--csv", "old.csv", "--pdf", "pasta/../old.csv"} << pipe << quiet << 2
        << "'pasta/../old.csv' é o mesmo arquivo de --csv" << noText << noText << none;
    QTest::newRow("standard output for both outputs")
        << L {"--csv", "-", "--pdf", "-"} << pipe << quiet << 2 << "--pdf: a saída padrão é o mesmo arquivo de --csv"
        << noText << noText << none;
    QTest::newRow("a failing second output leaves the first as it was")
        << L {"--csv", "old.csv", "--pdf", "/dev/full"} << pipe << quiet << 1
        << "--pdf: não foi possível escrever em '/dev/full': não há espaço no dispositivo" << noText << noText << none;
    QTest::newRow("a failing first output leaves the second unwritten")
        << L {"--csv", "/dev/full", "--pdf", "novo.pdf"} << pipe << quiet << 1
        << "--csv: não foi possível escrever em '/dev/full'" << noText << noText << none;
    QTest::newRow("a folder that does not exist")
        << L {"--csv", "nenhuma/x.csv"} << pipe << quiet << 2
        << "--csv: não foi possível usar a pasta 'nenhuma': arquivo ou pasta inexistente" << noText << noText << none;
    // These two bytes are never valid in UTF-8, so passing the name through a QString would alter
    // it; this is why the arguments are byte arrays. The snapshot writes such bytes as %FF%FE.
    QTest::newRow("a name that is not UTF-8 is used as given")
        << L {"--csv", "o\xff\xfe.csv"} << pipe << quiet << 0 << noText << noText << noText
        << QStringList {"o%FF%FE.csv: 644 csv"};
    // One --line is enough here, since report() has already given the first.
    QTest::newRow("--line twice") << L {"--line", "2"} << pipe << quiet << 2 << "--line foi informada mais de uma vez"
                                  << noText << noText << none;
    QTest::newRow("--csv twice") << L {"--csv", "a.csv", "--csv", "b.csv"} << pipe << quiet << 2
                                 << "--csv foi informada mais de uma vez" << noText << noText << none;
    QTest::newRow("--date twice") << L {"--date", "05/03/2024", "--csv", "a.csv"} << pipe << quiet << 2
                                  << "--date foi informada mais de uma vez" << noText << noText << none;
    // Common number parsers such as strtod accept "nan" and "inf" as values, so a check that
    // merely asks whether the text parses would let both through.
    QTest::newRow("a company that is no number")
        << L {"--company", "nan", "--csv", "a.csv"} << pipe << quiet << 2
        << "--company: 'nan' não é um código de empresa" << noText << noText << none;
    QTest::newRow("an infinite company") << L {"--company", "inf", "--csv", "a.csv"} << pipe << quiet << 2
                                         << "--company: 'inf' não é um código de empresa" << noText << noText << none;
    // The argument holds a real tab, while the expected text holds a backslash and a "t": the
    // message must show the control character in visible form.
    QTest::newRow("a lot with a tab is shown with the tab")
        << L {"--lots", "\t1", "--csv", "a.csv"} << pipe << quiet << 2 << "--lots: '\\t1' is not a valid integer value"
        << noText << noText << none;
    // /dev/zero never ends and has no line break, so without the bound of 1024 bytes the tool
    // would go on reading.
    QTest::newRow("a password from an endless input")
        << L {"--csv", "a.csv"} << pipe << Stdin::Endless << 1 << "a senha lida da entrada passa de 1024 bytes"
        << noText << noText << none;
}

// Runs the tool once in a fresh folder, then compares the exit code, the three streams and the
// folder with the row. The reader must be there before the run and be finished after it, and the
// snapshots come last, when nothing is writing any more.
void tst_R11Report::hostileOutputsAndInput()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(Stdout, out);
    QFETCH(Stdin, in);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, stdoutGot);
    QFETCH(QString, fifoGot);
    QFETCH(QStringList, files);

    Folder folder;
    QTemporaryDir runtime, scratch; // scratch: TMPDIR, where a stream's bytes wait
    QVERIFY(folder.isValid() && runtime.isValid() && scratch.isValid());
    makeStandardEntries(folder.path());
    QStringList env = cleanEnvironment(
        {"R11_ROLE_PASSWORD=" + kRolePassword, "XDG_RUNTIME_DIR=" + runtime.path(), "TMPDIR=" + scratch.path()});
    // With the variable set the tool would have no need to read its standard input, and the
    // endless row would test nothing.
    if (in != Stdin::Endless)
        env << "R11_PASSWORD=" + kUserPassword;

    // Opening a FIFO for writing blocks until someone has it open for reading, so a reader created
    // after run() would come too late.
    FifoReader reader(QFile::encodeName(folder.filePath(QStringLiteral("fifo"))));
    ToolRun r {kTool, report(server_, arguments), env, QFile::encodeName(folder.path()), out, in};
    const Outcome o = run(r);
    const QByteArray reachedFifo = reader.finish();
    const QString err = QString::fromUtf8(o.err);

    // Comes before the exit code, so that a run that went wrong as a whole is reported by its own
    // description and not as a mere mismatch of numbers.
    const QString problem = runProblem(o);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(o.exitCode, exitCode);
    if (message.isEmpty()) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
    } else {
        QVERIFY2(err.contains(message), qPrintable(err));
        // Exactly one line break: the expected text must not be followed by a second message or a
        // trail of consequences.
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    }
    // When nothing is expected this comparison holds by itself, and the check below then demands
    // that the output is really empty.
    QCOMPARE(stdoutGot.isEmpty() ? QString() : describeContent(o.out), stdoutGot);
    if (stdoutGot.isEmpty())
        QCOMPARE(o.out, QByteArray());
    QCOMPARE(fifoGot.isEmpty() ? QString() : describeContent(reachedFifo), fifoGot);
    // The expected list is the standard entries with the row's changes applied, so a forgotten
    // temporary file or a damaged neighbour fails the row too.
    QCOMPARE(snapshot(folder.path()), changed(standardEntries(), files));
    // Bytes held back for a stream must be gone from TMPDIR after failures as well as after
    // successes.
    QCOMPARE(snapshot(scratch.path()), QStringList());
}

void tst_R11Report::interruptedPdfLeavesNothing_data()
{
    QTest::addColumn<QList<int>>("sent"); // sent one right after the other
    QTest::addColumn<bool>("named"); // the file system takes no unnamed temporary: a hidden one is removed

    // With a named temporary the program has to remove the file itself before it dies, so these
    // rows depend on its signal handling.
    QTest::newRow("SIGINT") << QList<int> {SIGINT} << true;
    QTest::newRow("SIGTERM") << QList<int> {SIGTERM} << true;
    QTest::newRow("SIGHUP") << QList<int> {SIGHUP} << true;
    QTest::newRow("SIGQUIT") << QList<int> {SIGQUIT} << true;
    // timeout signals the program and then its process group; a second
    // signal may reach another thread while the first one's handler runs.
    QList<int> storm;
    // 1000 rounds of three make 3000 signals, so that some arrive while an earlier one is still
    // being handled.
    for (int i = 0; i < 1000; ++i)
        storm << SIGTERM << SIGINT << SIGHUP;
    QTest::newRow("a storm of SIGTERM, SIGINT and SIGHUP") << storm << true;
    QTest::newRow("SIGTERM, unnamed temporary") << QList<int> {SIGTERM} << false;
    // SIGKILL cannot be caught, so no cleanup code runs. Only an unnamed file disappears with its
    // process, which is why there is no SIGKILL row with a named temporary.
    QTest::newRow("SIGKILL, unnamed temporary") << QList<int> {SIGKILL} << false;
}

// Starts a long PDF, waits until its temporary file has content, sends the row's signals and
// checks that the program died of one of them and left the folder empty.
void tst_R11Report::interruptedPdfLeavesNothing()
{
    QFETCH(QList<int>, sent);
    QFETCH(bool, named);
    QTemporaryDir folder, runtime;
    QVERIFY(folder.isValid() && runtime.isValid());
    // Both kinds of temporary depend on the system the test runs on, so a row that cannot be set
    // up is skipped, not failed.
    if (named && !canRefuseUnnamedTemporaries())
        QSKIP("no way here to refuse unnamed temporaries to the tool");
    if (!named && !takesUnnamedTemporaries(folder.path()))
        QSKIP("the test folder's file system takes no unnamed temporary");
    // Lives outside the callback because the checks after run() need what the callback saw.
    InProgress seen;
    ToolRun r {kTool, report(bigServer_, {"--pdf", "report.pdf"}),
        cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword,
            "XDG_RUNTIME_DIR=" + runtime.path()}),
        QFile::encodeName(folder.path())};
    r.refuseUnnamedTemporaries = named;
    // The signals come once pages are being written into the temporary.
    r.whileRunning = [&](int pid) {
        // Looks every 20 ms, at most 3000 times, which makes 60 s of sleeping. The loop ends with
        // the first non-empty temporary, so the signals are sent once; if none is ever seen, no
        // signal is sent and the size check after the run fails.
        for (int waited = 0; waited < 60000 && seen.size <= 0; waited += 20) {
            seen = temporaryInProgress(pid, folder.path());
            if (seen.size > 0) {
                for (int s : sent)
                    ::kill(pid, s);
            } else {
                QThread::msleep(20);
            }
        }
    };
    const Outcome o = run(r);
    QVERIFY2(seen.size > 0, o.err.constData());
    // Confirms that the row exercised the kind of temporary it is about; otherwise an empty folder
    // would prove the wrong case.
    QCOMPARE(seen.named, named);
    // The program has to end by the signal itself, not with an ordinary exit code. In the storm
    // any of the three kinds will do, as which one ends it depends on timing.
    QVERIFY2(sent.contains(o.signal), qPrintable(QString::number(o.signal)));
    // No standard entries are made in this test, so the folder began empty and an empty list rules
    // out both a partial report.pdf and a hidden temporary.
    QCOMPARE(snapshot(folder.path()), QStringList());
}

// The guiless main sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_R11Report)
#include "tst_r11report.moc"

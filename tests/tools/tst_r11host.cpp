// r11-host, the built program, over hostile and clumsy input in a folder of
// its own: parameter files that are devices, FIFOs, folders or far too large,
// repeated options, company codes that are no numbers, an endless password,
// standard output full or closed. Each row says the exit code, the message,
// what reached standard output, and every file of the folder afterwards.
// Then report archives shown without the plug-in, and the ones it refuses.
#include "archive/archivewriter.h"
#include "support/toolharness.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace r11::test;

namespace {

// The path of the built program comes from a macro set at compile time, so the rows run the real
// executable as a separate process.
const QByteArray kTool = QByteArrayLiteral(R11_HOST_PROGRAM);
const QByteArray kPlantDb = QByteArrayLiteral(R11_PLANTDB_PROGRAM);
// hostileInput looks for this text in both output streams, so it must not occur in any message the
// program may print.
const QString kUserPassword = QStringLiteral("senha-do-host");
const QString kRolePassword = QStringLiteral("papel-do-host");
// In bytes, and above the 64 KiB limit (65536) that the parameter file has. The same constant
// makes the file and the number expected in the message, so the two cannot drift apart.
constexpr int kLargeFile = 100000;

} // namespace

// One plant database is made for the whole class and its address kept in server_. Everything else
// a row touches is made anew in temporary folders, so rows do not depend on each other's order.
class tst_R11Host : public QObject {
    Q_OBJECT
    QTemporaryDir shared_;
    // Empty until initTestCase has made the database; parameterText() and the replacement of
    // "@server" need it filled.
    QByteArray server_;

    // Built on each call, because server_ is known only at run time. hostileInput uses it both to
    // write params.txt and to recognise the file in the snapshot, so two calls must give the same
    // bytes.
    QByteArray parameterText() const
    {
        return "SERVER NAME=" + server_ + "\r\nUSER NAME=demo\r\nPASSWORD=" + kUserPassword.toUtf8() + "\r\n";
    }

private slots:
    // Qt Test runs this before any other slot; if a check fails here, no row is run.
    void initTestCase()
    {
        QVERIFY(shared_.isValid());
        const QString plant = shared_.filePath(QStringLiteral("plant.db"));
        // The database is created with the same user password that the rows later log on with; a
        // different one here would make the sessions fail for the wrong reason.
        const Outcome made
            = run({kPlantDb, {"create", QFile::encodeName(plant), "--carcasses", "20", "--days", "1", "--lines", "1"},
                cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword}),
                QFile::encodeName(shared_.path())});
        QVERIFY2(made.exitCode == 0, made.err.constData());
        // The path is absolute because each row runs the program in another working folder, where
        // a relative name would not be found.
        server_ = "sqlite:" + QFile::encodeName(plant);
    }

    // Qt Test pairs a slot with its table by the suffix _data, and runs the slot once for each
    // row.
    void hostileInput_data();
    void hostileInput();
    void archiveRefused_data();
    void archiveRefused();
    void archiveShownUntilClosed();
};

namespace {

// An archive of three pages, each with a frame and its title.
void writeSampleArchive(const QString &path)
{
    // The count matters: archiveShownUntilClosed expects the program to report three pages.
    std::vector<r11::banding::Page> pages(3);
    // Page numbers start at 1 and vector positions at 0: page 3 is pages[2].
    for (int n = 1; n <= 3; ++n) {
        r11::banding::Page &page = pages[size_t(n - 1)];
        page.number = n;
        page.items.emplace_back(r11::banding::BoxPrim {QRectF(10, 10, 190, 277), QColor(), true});
        r11::banding::TextPrim title;
        title.rect = QRectF(20, 20, 170, 10);
        title.text = QStringLiteral("Página arquivada %1").arg(n);
        page.items.emplace_back(title);
    }
    r11::archive::writeArchive(pages, QStringLiteral("Report"), path);
}

} // namespace

// Exit codes expected here: 0 for a configured session, 2 for bad arguments, parameter files or
// passwords, 4 when standard output cannot be written.
void tst_R11Host::hostileInput_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments"); // "@server" stands for the demo database
    QTest::addColumn<Stdout>("out");
    QTest::addColumn<Stdin>("in"); // Endless: no R11_PASSWORD, /dev/zero to read it from
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // part of standard error; empty: nothing on it
    QTest::addColumn<QString>("stdoutGot"); // part of standard output; empty: nothing
    // The folder afterwards is always its standard entries and the two parameter files: r11-host writes no file.

    using L = QList<QByteArray>;
    // The options of a session that is accepted as it stands. Rows add to a copy of it, so the
    // added option alone causes the refusal.
    const L session {"--server", "@server", "--user", "demo", "--session-only"};
    const Stdout pipe = Stdout::Pipe;
    const Stdin quiet = Stdin::Empty;
    const QString noText;

    // The one row that succeeds: its text must be on standard output and standard error must stay
    // empty.
    QTest::newRow("parameter text from a file") << L {"--params-file", "params.txt", "--session-only"} << pipe << quiet
                                                << 0 << noText << "Sessão configurada no servidor do arquivo";
    // Reading this device never reaches an end, so the refusal has to come from the kind of file
    // and not from its content.
    QTest::newRow("parameter file /dev/zero")
        << L {"--params-file", "/dev/zero", "--session-only"} << pipe << quiet << 2
        << "o arquivo de parâmetros (/dev/zero) não é um arquivo comum: é um dispositivo" << noText;
    QTest::newRow("parameter file that is a FIFO")
        << L {"--params-file", "fifo", "--session-only"} << pipe << quiet << 2
        << "o arquivo de parâmetros (fifo) não é um arquivo comum: é um FIFO" << noText;
    // The message names the link as it was typed, but the kind it reports is that of the link's
    // target.
    QTest::newRow("parameter file through a link to /dev/null")
        << L {"--params-file", "nulo", "--session-only"} << pipe << quiet << 2
        << "(nulo) não é um arquivo comum: é um dispositivo" << noText;
    QTest::newRow("parameter file that is a folder") << L {"--params-file", "pasta", "--session-only"} << pipe << quiet
                                                     << 2 << "(pasta) não é um arquivo comum: é uma pasta" << noText;
    // 100000 bytes against a limit of 65536; the message must give the actual size.
    QTest::newRow("parameter file far too large")
        << L {"--params-file", "grande.txt", "--session-only"} << pipe << quiet << 2
        << QStringLiteral("(grande.txt) tem %1 bytes; o limite é 64 KiB").arg(kLargeFile) << noText;
    QTest::newRow("parameter file that does not exist") << L {"--params-file", "nenhum.txt"} << pipe << quiet << 2
                                                        << "o arquivo de parâmetros nenhum.txt não existe" << noText;
    // session already holds one --user, so this adds the second. The value differs, but the next
    // row shows that a repeated switch without a value is refused too.
    QTest::newRow("--user twice") << session + L {"--user", "outro"} << pipe << quiet << 2
                                  << "--user foi informada mais de uma vez" << noText;
    QTest::newRow("--session-only twice") << session + L {"--session-only"} << pipe << quiet << 2
                                          << "--session-only foi informada mais de uma vez" << noText;
    // Qt's own conversion to double accepts "nan" and "inf", so a successful conversion alone does
    // not make a company code; these rows keep both out.
    QTest::newRow("a company that is no number")
        << session + L {"--company", "nan"} << pipe << quiet << 2 << "--company espera um número: nan" << noText;
    QTest::newRow("a company switch that is no number") << session + L {"--set-company", "nan"} << pipe << quiet << 2
                                                        << "--set-company espera um número: nan" << noText;
    QTest::newRow("an infinite company switch") << session + L {"--set-company", "inf"} << pipe << quiet << 2
                                                << "--set-company espera um número: inf" << noText;
    // The session itself is valid here and in the next row; only the lost output turns the success
    // into exit code 4.
    QTest::newRow("a full standard output")
        << session << Stdout::Full << quiet << 4 << "não foi possível escrever na saída padrão" << noText;
    QTest::newRow("a closed standard output")
        << session << Stdout::Closed << quiet << 4 << "não foi possível escrever na saída padrão" << noText;
    QTest::newRow("help to a full standard output")
        << L {"--help"} << Stdout::Full << quiet << 4 << "não foi possível escrever na saída padrão" << noText;
    // Without R11_PASSWORD the program turns to standard input, which never ends; it must stop by
    // itself once past 1024 bytes.
    QTest::newRow("a password from an endless input")
        << session << pipe << Stdin::Endless << 2 << "a senha lida da entrada passa de 1024 bytes" << noText;
}

// Fills a folder, records it, runs the program in it, then compares exit code, both streams and
// the folder with the row.
void tst_R11Host::hostileInput()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(Stdout, out);
    QFETCH(Stdin, in);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, stdoutGot);

    // The runtime and configuration folders lie outside the folder under test, so whatever is
    // written there does not show in its snapshot.
    Folder folder;
    QTemporaryDir runtime, config;
    QVERIFY(folder.isValid() && runtime.isValid() && config.isValid());
    makeStandardEntries(folder.path());
    // Each QFile is closed at the end of its turn of the loop, so both contents are on disk before
    // the snapshot is taken.
    for (const auto &[name, content] :
        {std::pair {"params.txt", parameterText()}, std::pair {"grande.txt", QByteArray(kLargeFile, 'x')}}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Taken after the last file is made and before the program starts; any later change in the
    // folder is then the run's doing.
    const QStringList before = snapshot(folder.path());
    QStringList env = cleanEnvironment({"R11_ROLE_PASSWORD=" + kRolePassword, "XDG_RUNTIME_DIR=" + runtime.path(),
        "XDG_CONFIG_HOME=" + config.path()});
    // With the variable set, the endless input would not be needed for the password and its row
    // would test nothing.
    if (in != Stdin::Endless)
        env << "R11_PASSWORD=" + kUserPassword;
    // QFETCH gives a local copy, so the row's own data keeps its placeholder. Arguments without it
    // stay as they are.
    for (QByteArray &a : arguments)
        a.replace("@server", server_);

    // Must exist before the run starts, so that anything the program wrote into the FIFO would be
    // caught; finish() must then return no bytes.
    FifoReader reader(QFile::encodeName(folder.filePath(QStringLiteral("fifo"))));
    const Outcome o = run({kTool, arguments, env, QFile::encodeName(folder.path()), out, in});
    QCOMPARE(reader.finish(), QByteArray());
    const QString err = QString::fromUtf8(o.err);

    // Checked before the exit code, so that a run that went wrong as a whole is reported in those
    // words and not as a mere difference of numbers.
    const QString problem = runProblem(o);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(o.exitCode, exitCode);
    // An empty expectation is strict: no byte at all. Otherwise the text must be in the first
    // line, so a message that comes only after other output does not pass.
    if (message.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(err.section(QLatin1Char('\n'), 0, 0).contains(message), qPrintable(err));
    if (stdoutGot.isEmpty())
        QCOMPARE(o.out, QByteArray());
    else
        QVERIFY2(QString::fromUtf8(o.out).contains(stdoutGot), o.out.constData());
    // Holds for each row, the refused ones included: the password must not appear in an error
    // message either.
    QVERIFY(!o.out.contains(kUserPassword.toUtf8()) && !o.err.contains(kUserPassword.toUtf8()));
    QCOMPARE(snapshot(folder.path()), before);
    // Guards the comparison above, which two empty lists would also pass: the snapshot must really
    // hold the mode and content of params.txt. A file created with 0666 has mode 644 under a umask
    // of 022.
    QVERIFY(before.contains(QStringLiteral("params.txt: 644 ") + describeContent(parameterText())));
}

// Exit code 5 stands for an archive that cannot be read or shown, 2 for a wrong command line.
// Several messages are only the beginning of the text, since the test looks for them within the
// first line.
void tst_R11Host::archiveRefused_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QStringList>("environment"); // beyond the clean one (which draws off-screen)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    using L = QList<QByteArray>;
    const QStringList none;
    QTest::newRow("a file that is no archive") << L {"--open-raf", "params.txt"} << none << 5
                                               << "O arquivo \"params.txt\" não é um arquivo de relatório (.raf).";
    QTest::newRow("a damaged archive") << L {"--open-raf", "danificado.raf"} << none << 5
                                       << "O arquivo de relatório \"danificado.raf\" está danificado: a soma de "
                                          "verificação de um bloco não confere.";
    QTest::newRow("an archive cut short")
        << L {"--open-raf", "cortado.raf"} << none << 5 << "O arquivo de relatório \"cortado.raf\" está incompleto";
    QTest::newRow("an archive that does not exist") << L {"--open-raf", "nenhum.raf"} << none << 5
                                                    << "Não foi possível abrir o arquivo de relatório \"nenhum.raf\"";
    QTest::newRow("a folder") << L {"--open-raf", "pasta"} << none << 5
                              << "Não foi possível abrir o arquivo de relatório \"pasta\": ele não é um arquivo "
                                 "comum: é uma pasta.";
    // Opened for reading, a FIFO that no one writes to would block for ever.
    QTest::newRow("a FIFO without a writer") << L {"--open-raf", "fifo"} << none << 5
                                             << "Não foi possível abrir o arquivo de relatório \"fifo\": ele não é um "
                                                "arquivo comum: é um FIFO (pipe nomeado).";
    // bom.raf is intact, so only the combination of options can be the reason for the refusal.
    QTest::newRow("with a session's options") << L {"--open-raf", "bom.raf", "--server", "@server"} << none << 2
                                              << "--open-raf não se combina com outras opções";
    QTest::newRow("without a name") << L {"--open-raf", ""} << none << 2 << "--open-raf: informe um arquivo";
    // The archive is good here as well. The empty values leave Qt neither an X11 nor a Wayland
    // display to choose.
    QTest::newRow("without any display") << L {"--open-raf", "bom.raf"}
                                         << QStringList {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="} << 5
                                         << "não há tela para mostrar o arquivo de relatório bom.raf";
    // Qt would end the process on these, in its own words.
    QTest::newRow("xcb named without its display")
        << L {"--open-raf", "bom.raf"} << QStringList {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="} << 5
        << "não é possível mostrar o arquivo de relatório bom.raf: ";
    QTest::newRow("a misspelt platform") << L {"--open-raf", "bom.raf"} << QStringList {"QT_QPA_PLATFORM=offscren"} << 5
                                         << "não é possível mostrar o arquivo de relatório bom.raf: ";
}

// Writes one good archive and derives the cut and the damaged one from its bytes, so each differs
// from a readable file in one known way.
void tst_R11Host::archiveRefused()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    Folder folder;
    QTemporaryDir runtime;
    QVERIFY(folder.isValid() && runtime.isValid());
    makeStandardEntries(folder.path());
    writeSampleArchive(folder.filePath(QStringLiteral("bom.raf")));
    QFile good(folder.filePath(QStringLiteral("bom.raf")));
    QVERIFY(good.open(QIODevice::ReadOnly));
    // The source of both spoilt files. The lambda below changes its own copy, so the half written
    // to cortado.raf keeps the original bytes.
    QByteArray bytes = good.readAll();
    for (const auto &[name, content] : {std::pair {"params.txt", parameterText()},
             std::pair {"cortado.raf", bytes.left(bytes.size() / 2)}, std::pair {"danificado.raf", [&bytes] {
                                                                                     // A byte of the first chunk's
                                                                                     // stored data: its checksum no
                                                                                     // longer matches.
                                                                                     QByteArray b = bytes;
                                                                                     // The exclusive or flips one bit, so the byte is
                                                                                     // sure to change whatever it was: 0x41 becomes 0x61.
                                                                                     // The length stays the same, which keeps this case
                                                                                     // apart from the archive cut short. The index needs
                                                                                     // an archive of at least 31 bytes.
                                                                                     b[30] = char(b[30] ^ 0x20);
                                                                                     return b;
                                                                                 }()}}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    for (QByteArray &a : arguments)
        a.replace("@server", server_);

    // No password anywhere: an archive must never ask for one.
    const Outcome o
        = run({kTool, arguments, cleanEnvironment(QStringList {"XDG_RUNTIME_DIR=" + runtime.path()} + environment),
            QFile::encodeName(folder.path())});
    // Comes first because the FIFO row and a request for a password would both show as a run that
    // never ends.
    QVERIFY2(!o.hung, "the run did not end");
    QCOMPARE(o.exitCode, exitCode);
    const QString err = QString::fromUtf8(o.err);
    QVERIFY2(err.section(QLatin1Char('\n'), 0, 0).contains(message), qPrintable(err));
    // The line with the page count belongs to an archive that is shown; a refusal must leave
    // standard output empty.
    QCOMPARE(o.out, QByteArray());
}

// Uses QProcess directly, because the program has to be observed while it still runs and then be
// ended from outside.
void tst_R11Host::archiveShownUntilClosed()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeSampleArchive(folder.filePath(QStringLiteral("ReportArchive.raf")));
    QProcess host;
    host.setWorkingDirectory(folder.path());
    QProcessEnvironment env;
    // Splits at the first equals sign only: "A=b=c" gives the name A and the value b=c. The
    // environment starts empty, so nothing is inherited from the test's own.
    for (const QString &e : cleanEnvironment({"XDG_RUNTIME_DIR=" + folder.path(), "QT_QPA_PLATFORM=offscreen"}))
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    host.setProcessEnvironment(env);
    host.start(QString::fromUtf8(kTool), {QStringLiteral("--open-raf"), QStringLiteral("ReportArchive.raf")});
    QVERIFY(host.waitForStarted());
    QByteArray out;
    // The macro evaluates its expression again and again, and each time adds what has arrived, so
    // a line that comes in pieces is still put together. It gives up after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((out += host.readAllStandardOutput()).contains('\n'), 30000);
    QCOMPARE(out, QByteArray("Arquivo de relatório ReportArchive.raf: 3 páginas.\n"));
    // The preview window is modal: the program stays until it is closed.
    QVERIFY(!host.waitForFinished(1000));
    // Needed beside the check above: waitForFinished also returns false for a process that has
    // already ended, so only the state proves that it is still running.
    QCOMPARE(host.state(), QProcess::Running);
    // On Unix this sends SIGTERM; the open window must not keep the program from ending within ten
    // seconds.
    host.terminate();
    QVERIFY(host.waitForFinished(10000));
}

// The test itself needs no display; the platform that matters is the one each started program
// finds in its environment.
QTEST_GUILESS_MAIN(tst_R11Host)
#include "tst_r11host.moc"

// Every kind of file the tools write, made while the process may not write a
// file past a given size (RLIMIT_FSIZE, what `ulimit -f` sets; it stands in
// for a file system with that much room, which a test cannot always mount):
// nothing, a few KiB, half the output, all of it but one byte. Each run must
// fail with one line that says so, leave the file that was there before
// byte for byte, and leave no temporary, named or not, whichever kind of
// temporary the file system allows.
#include "support/plantsummary.h"
#include "support/toolharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>

using namespace r11::test;

namespace {

const QByteArray kReport = QByteArrayLiteral(R11_REPORT_PROGRAM);
const QByteArray kPlantDb = QByteArrayLiteral(R11_PLANTDB_PROGRAM);
const QString kUserPassword = QStringLiteral("senha-dos-limites");
const QString kRolePassword = QStringLiteral("papel-dos-limites");

// One way of writing files: the program, its arguments, the files it
// writes (each holding an earlier content before the run) and the option
// that names each, in the order of the command line.
struct OutputKind {
    const char *name;
    QByteArray program;
    QList<QByteArray> arguments;
    QList<std::pair<QByteArray, QByteArray>> files; // option, file name
    bool toStandardOutput = false;
};

QByteArray earlierContent(const QByteArray &name)
{
    return "conteúdo anterior de " + name + "\n";
}

} // namespace

class tst_OutputLimits : public QObject {
    Q_OBJECT
    QTemporaryDir shared_;
    QByteArray server_;
    QByteArray line_;
    QByteArray archive_; // a report archive, for --open-raf
    std::vector<OutputKind> kinds_;
    std::map<QByteArray, qint64> fullSize_; // kind name: its largest file, written whole

    QStringList environment(const QString &scratch) const
    {
        return cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword,
            "XDG_RUNTIME_DIR=" + shared_.filePath(QStringLiteral("runtime")), "TMPDIR=" + scratch});
    }

    QList<QByteArray> report(QList<QByteArray> more) const
    {
        return QList<QByteArray> {"--server", server_, "--user", "demo", "--line", line_, "--date", "04/03/2024"}
        + more;
    }

private slots:
    void initTestCase();
    void limitedFileSize_data();
    void limitedFileSize();
};

void tst_OutputLimits::initTestCase()
{
    QVERIFY(shared_.isValid());
    QVERIFY(QDir(shared_.path()).mkdir(QStringLiteral("runtime")));
    QFile::setPermissions(
        shared_.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray folder = QFile::encodeName(shared_.path());
    const QStringList env = environment(shared_.path());
    const QList<QByteArray> demo {"--carcasses", "400", "--days", "1", "--lines", "1", "--ph-rate", "0.5"};
    const Outcome made = run({kPlantDb, QList<QByteArray> {"create", "plant.db"} + demo, env, folder});
    QVERIFY2(made.exitCode == 0, made.err.constData());
    line_ = firstSlaughterLine(made.out);
    QVERIFY(!line_.isEmpty());
    server_ = "sqlite:" + folder + "/plant.db";
    archive_ = folder + "/in.raf";
    const Outcome archived = run({kReport, report({"--raf", archive_}), env, folder});
    QVERIFY2(archived.exitCode == 0, archived.err.constData());

    kinds_ = {
        {"csv", kReport, report({"--csv", "a.csv"}), {{"--csv", "a.csv"}}},
        {"pdf", kReport, report({"--pdf", "a.pdf"}), {{"--pdf", "a.pdf"}}},
        {"archive", kReport, report({"--raf", "a.raf"}), {{"--raf", "a.raf"}}},
        {"pdf and archive", kReport, report({"--pdf", "a.pdf", "--raf", "a.raf"}),
            {{"--pdf", "a.pdf"}, {"--raf", "a.raf"}}},
        {"archive reopened as pdf", kReport, {"--open-raf", archive_, "--pdf", "a.pdf"}, {{"--pdf", "a.pdf"}}},
        {"csv to standard output", kReport, report({"--csv", "-"}), {}, true},
        {"workbook", kReport, report({"--xlsx", "a.xlsx"}), {{"--xlsx", "a.xlsx"}}},
        {"csv and workbook", kReport, report({"--csv", "a.csv", "--xlsx", "a.xlsx"}),
            {{"--csv", "a.csv"}, {"--xlsx", "a.xlsx"}}},
        {"workbook beside the pdf", kReport, report({"--pdf", "a.pdf", "--xlsx", "a.xlsx"}),
            {{"--pdf", "a.pdf"}, {"--xlsx", "a.xlsx"}}},
        {"plant database", kPlantDb, QList<QByteArray> {"create", "novo.db"} + demo, {{"", "novo.db"}}},
    };
    // The size of each kind's largest file, from a run without a limit.
    for (const OutputKind &kind : kinds_) {
        Folder out;
        QVERIFY(out.isValid());
        const Outcome o = run({kind.program, kind.arguments, env, QFile::encodeName(out.path())});
        QVERIFY2(o.exitCode == 0, o.err.constData());
        qint64 largest = kind.toStandardOutput ? o.out.size() : 0;
        for (const auto &file : kind.files)
            largest = std::max(largest, QFileInfo(out.filePath(QString::fromUtf8(file.second))).size());
        QVERIFY2(largest > 4096, kind.name);
        fullSize_[kind.name] = largest;
    }
}

void tst_OutputLimits::limitedFileSize_data()
{
    QTest::addColumn<int>("kind"); // index into kinds_
    QTest::addColumn<qint64>("limit"); // bytes
    QTest::addColumn<bool>("named"); // the file system takes no unnamed temporary

    for (int k = 0; k < int(kinds_.size()); ++k) {
        const qint64 full = fullSize_.at(kinds_[k].name);
        const std::pair<const char *, qint64> limits[]
            = {{"nothing", 0}, {"4 KiB", 4096}, {"half", full / 2}, {"all but one byte", full - 1}};
        for (const auto &[what, limit] : limits) {
            for (const bool named : {false, true}) {
                QTest::addRow("%s, %s%s", kinds_[k].name, what, named ? ", named temporaries" : "")
                    << k << limit << named;
            }
        }
    }
}

void tst_OutputLimits::limitedFileSize()
{
    QFETCH(int, kind);
    QFETCH(qint64, limit);
    QFETCH(bool, named);
    const OutputKind &k = kinds_.at(size_t(kind));
    if (named && !canRefuseUnnamedTemporaries())
        QSKIP("no way here to refuse unnamed temporaries to the tool");

    Folder folder;
    QTemporaryDir scratch; // TMPDIR, where a stream's bytes wait
    QVERIFY(folder.isValid() && scratch.isValid());
    for (const auto &file : k.files) {
        if (!file.first.isEmpty()) { // a new database refuses a name that exists
            QFile f(folder.filePath(QString::fromUtf8(file.second)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlierContent(file.second)) > 0);
        }
    }
    const QStringList before = snapshot(folder.path());

    ToolRun r {k.program, k.arguments, environment(scratch.path()), QFile::encodeName(folder.path())};
    r.fileSizeLimit = limit;
    r.refuseUnnamedTemporaries = named;
    const Outcome o = run(r);

    const QString problem = runProblem(o);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(o.signal, 0); // SIGXFSZ would end it without a word
    QCOMPARE(o.exitCode, 1);
    // One line, naming the option, the file and the limit that stopped it.
    const QString err = QString::fromUtf8(o.err);
    const QString reason = QStringLiteral(": o arquivo passaria do tamanho máximo que este processo pode gravar "
                                          "(ulimit -f: %1 KiB)\n")
                               .arg(limit / 1024);
    QStringList expected;
    for (const auto &file : k.files) {
        expected << (file.first.isEmpty() ? QStringLiteral("Não foi possível gravar %1").arg(file.second)
                                          : QStringLiteral("%1: não foi possível gravar '%2'")
                                                .arg(QString::fromUtf8(file.first), QString::fromUtf8(file.second)))
                + reason;
    }
    if (k.toStandardOutput)
        expected << QStringLiteral("--csv: não foi possível gravar a saída padrão") + reason;
    QVERIFY2(std::any_of(expected.begin(), expected.end(), [&](const QString &m) { return err.endsWith(m); })
            && err.count(QLatin1Char('\n')) == 1,
        qPrintable(err));

    QCOMPARE(o.out, QByteArray());
    for (const auto &file : k.files) {
        QFile f(folder.filePath(QString::fromUtf8(file.second)));
        if (file.first.isEmpty())
            QVERIFY(!f.exists());
        else
            QVERIFY(f.open(QIODevice::ReadOnly) && f.readAll() == earlierContent(file.second));
    }
    QCOMPARE(snapshot(folder.path()), before);
    QCOMPARE(snapshot(scratch.path()), QStringList());
}

QTEST_GUILESS_MAIN(tst_OutputLimits)
#include "tst_outputlimits.moc"

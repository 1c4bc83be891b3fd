// r11-report --xlsx read back by an independent reader (openpyxl, through
// xlsx_matches_csv.py) and compared with the CSV of the same run, cell by
// cell: values in their types, the frozen header, the autofilter, widths and
// the filters' sheet; the rows passed straight from the query and the rows
// read once for the pages as well; at a thousand and a hundred thousand rows.
#include "support/plantsummary.h"
#include "support/toolharness.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace r11::test;

namespace {

const QByteArray kReport = QByteArrayLiteral(R11_REPORT_PROGRAM);
const QByteArray kPlantDb = QByteArrayLiteral(R11_PLANTDB_PROGRAM);
const QString kCheck = QStringLiteral(R11_XLSX_CHECK);
const QString kUserPassword = QStringLiteral("senha-da-planilha");
const QString kRolePassword = QStringLiteral("papel-da-planilha");
const QByteArray kDay = "04/03/2024";

} // namespace

class tst_XlsxExport : public QObject {
    Q_OBJECT
    QTemporaryDir shared_;
    QMap<QByteArray, QByteArray> lines_; // plant file: its line

    QStringList environment() const
    {
        return cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword,
            "XDG_RUNTIME_DIR=" + shared_.filePath(QStringLiteral("runtime")), "TMPDIR=" + shared_.path()});
    }

    // One line, one day, every carcass declassified: the report has `carcasses` rows.
    bool makePlant(const QByteArray &name, const QByteArray &carcasses)
    {
        const Outcome made = run({kPlantDb,
            {"create", name, "--carcasses", carcasses, "--days", "1", "--lines", "1", "--ph-rate", "1", "--first-day",
                kDay},
            environment(), QFile::encodeName(shared_.path())});
        if (made.exitCode != 0) {
            qWarning("%s", made.err.constData());
            return false;
        }
        lines_[name] = firstSlaughterLine(made.out);
        return !lines_[name].isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(shared_.isValid());
        QVERIFY(QDir(shared_.path()).mkdir(QStringLiteral("runtime")));
        QFile::setPermissions(
            shared_.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(makePlant("mil.db", "1000"));
        QVERIFY(makePlant("cem-mil.db", "100000"));
    }

    void workbookMatchesTheCsv_data();
    void workbookMatchesTheCsv();
};

void tst_XlsxExport::workbookMatchesTheCsv_data()
{
    QTest::addColumn<QByteArray>("plant");
    QTest::addColumn<QList<QByteArray>>("more"); // beside --csv and --xlsx
    QTest::addColumn<int>("rows"); // at least
    QTest::addColumn<QString>("lots"); // the filters' sheet
    QTest::addColumn<QString>("chambers");

    using L = QList<QByteArray>;
    QTest::newRow("1,000 rows straight from the query") << QByteArray("mil.db") << L {} << 1000 << "<Todos>"
                                                        << "<Todas>";
    QTest::newRow("1,000 rows read once for the pages too")
        << QByteArray("mil.db") << L {"--pdf", "pages.pdf"} << 1000 << "<Todos>"
        << "<Todas>";
    QTest::newRow("lots and chambers chosen")
        << QByteArray("mil.db") << L {"--lots", "2,1", "--chambers", "101,106"} << 1 << "2, 1"
        << "101, 106";
    QTest::newRow("100,000 rows straight from the query") << QByteArray("cem-mil.db") << L {} << 100000 << "<Todos>"
                                                          << "<Todas>";
}

void tst_XlsxExport::workbookMatchesTheCsv()
{
    QFETCH(QByteArray, plant);
    QFETCH(QList<QByteArray>, more);
    QFETCH(int, rows);
    QFETCH(QString, lots);
    QFETCH(QString, chambers);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QByteArray line = lines_.value(plant);
    const Outcome o = run({kReport,
        QList<QByteArray> {"--server", "sqlite:" + QFile::encodeName(shared_.filePath(QString::fromUtf8(plant))),
            "--user", "demo", "--line", line, "--date", kDay, "--csv", "rows.csv", "--xlsx", "rows.xlsx"}
            + more,
        environment(), QFile::encodeName(out.path())});
    QVERIFY2(runProblem(o).isEmpty(), qPrintable(runProblem(o)));
    QCOMPARE(QString::fromUtf8(o.err), QString());
    QCOMPARE(o.exitCode, 0);

    QFile csv(out.filePath(QStringLiteral("rows.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QVERIFY2(csv.readAll().count("\r\n") >= rows + 1, "the CSV has fewer rows than the plant's report");

    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("/usr/bin/python3"),
        {kCheck, out.filePath(QStringLiteral("rows.xlsx")), out.filePath(QStringLiteral("rows.csv")),
            QStringLiteral("Linha %1 - 04-03-2024").arg(QString::fromUtf8(line)), QStringLiteral("-"),
            QString::fromUtf8(kDay), lots, chambers, QStringLiteral("demo")});
    QVERIFY(check.waitForFinished(300000));
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, check.readAll().constData());
    // Nothing but the outputs is left in their folder: the scratch files went with the run.
    QDir folder(out.path());
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    QStringList expected {"rows.csv", "rows.xlsx"};
    if (more.contains("--pdf"))
        expected << "pages.pdf";
    expected.sort();
    QCOMPARE(left, expected);
}

QTEST_GUILESS_MAIN(tst_XlsxExport)
#include "tst_xlsxexport.moc"

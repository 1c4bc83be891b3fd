// The streamed CSV (r11-report --csv -) holds one row at a time, and the
// embedded database a bounded share: values of up to 4 MiB in every row must
// not make a run's memory grow with the number of rows. Before the bound, a
// chamber description of 3.8 MB took 485 MB at the peak for 107 rows and
// 1.4 GB for 350 (SQLite's sort held one row of each run it merged).
#include "plantdb/plantfile.h"
#include "support/plantsummary.h"
#include "support/toolharness.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace r11::test;

namespace {

const QByteArray kReport = QByteArrayLiteral(R11_REPORT_PROGRAM);
const QByteArray kPlantDb = QByteArrayLiteral(R11_PLANTDB_PROGRAM);
const QString kUserPassword = QStringLiteral("senha-da-memoria");
const QString kRolePassword = QStringLiteral("papel-da-memoria");
constexpr int kDescriptionBytes = 3'800'000; // under the 4 MiB a value may have

// The peak the runs keep: the database's 64 MiB, one row of the CSV in its
// forms (a few times a value), Qt and the program. Measured at 83 to 86 MB for
// the refused runs and 106 MB for the eight rows; before the bound, 485 MB
// for 107 rows.
#ifdef R11_SANITIZED
constexpr long kPeakBoundKiB = 1200 * 1024; // the sanitizers' shadow memory and quarantine on top
#else
constexpr long kPeakBoundKiB = 300 * 1024;
#endif

} // namespace

class tst_CsvMemory : public QObject {
    Q_OBJECT
    QTemporaryDir shared_;

    QStringList environment() const
    {
        return cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword,
            "XDG_RUNTIME_DIR=" + shared_.filePath(QStringLiteral("runtime")), "TMPDIR=" + shared_.path()});
    }

    // A plant of one day on one line whose chambers all have a description of
    // kDescriptionBytes, which every row of the report carries; its line's number.
    QByteArray makePlant(const QByteArray &name, const QByteArray &carcasses)
    {
        const Outcome made = run({kPlantDb,
            {"create", name, "--carcasses", carcasses, "--days", "1", "--lines", "1", "--ph-rate", "0.3", "--first-day",
                "04/03/2024"},
            environment(), QFile::encodeName(shared_.path())});
        if (made.exitCode != 0)
            return {};
        sqlite3 *db = r11::plantdb::PlantFile::open(shared_.filePath(QString::fromUtf8(name)));
        const QByteArray update = "UPDATE \"TALVEX_MAT.CAMARA\" SET DESCRICAO = SUBSTR(HEX(ZEROBLOB("
            + QByteArray::number(kDescriptionBytes / 2) + ")), 1, " + QByteArray::number(kDescriptionBytes) + ")";
        const int rc = sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK)
            return {};
        return firstSlaughterLine(made.out);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(shared_.isValid());
        QVERIFY(QDir(shared_.path()).mkdir(QStringLiteral("runtime")));
        QFile::setPermissions(
            shared_.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aRunsPeakDoesNotGrowWithItsRows_data()
    {
        QTest::addColumn<QByteArray>("carcasses"); // with 30 % declassified: the report's rows
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // standard error; empty: nothing
        QTest::newRow("a few rows of large values") << QByteArray("20") << 0 << QString();
        QTest::newRow("about a hundred rows of large values")
            << QByteArray("360") << 1
            << "r11-report: Comando recusado: o banco de dados de planta ficou sem a memória que cabe a um comando "
               "(64 MiB; valores grandes demais ao mesmo tempo).\n";
        QTest::newRow("about 350 rows of large values") << QByteArray("1200") << 1
                                                        << "r11-report: Comando recusado: o banco de dados de planta "
                                                           "ficou sem a memória que cabe a um comando (64 MiB; "
                                                           "valores grandes demais ao mesmo tempo).\n";
    }

    void aRunsPeakDoesNotGrowWithItsRows()
    {
        QFETCH(QByteArray, carcasses);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QByteArray name = "plant-" + carcasses + ".db";
        const QByteArray line = makePlant(name, carcasses);
        QVERIFY(!line.isEmpty());
        const Outcome o = run({kReport,
            {"--server", "sqlite:" + QFile::encodeName(shared_.filePath(QString::fromUtf8(name))), "--user", "demo",
                "--line", line, "--date", "04/03/2024", "--csv", "-"},
            environment(), QFile::encodeName(shared_.path())});
        QVERIFY2(runProblem(o).isEmpty(), qPrintable(runProblem(o)));
        QCOMPARE(QString::fromUtf8(o.err), message);
        QCOMPARE(o.exitCode, exitCode);
        if (exitCode == 0) // every row, each with its description whole
            QVERIFY2(o.out.count("\r\n") >= 6 && o.out.size() > 5 * qsizetype(kDescriptionBytes),
                qPrintable(QString::number(o.out.size())));
        QVERIFY2(o.peakRssKiB < kPeakBoundKiB, qPrintable(QStringLiteral("peak %1 KiB").arg(o.peakRssKiB)));
    }
};

QTEST_GUILESS_MAIN(tst_CsvMemory)
#include "tst_csvmemory.moc"

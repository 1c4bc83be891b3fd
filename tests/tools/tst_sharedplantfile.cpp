// One plant file shared the way a plant shares it: reports run in parallel
// with its owner changing the accounts (r11-report and r11-plantdb, the built
// programs). Readers and the owner wait for each other within a bound; a run
// past the bound says in Portuguese what holds the file, and with these small
// changes none reaches it.
#include "support/toolharness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace r11::test;

namespace {

const QString kReport = QStringLiteral(R11_REPORT_PROGRAM);
const QString kPlantDb = QStringLiteral(R11_PLANTDB_PROGRAM);

// What a run past the wait says: a reader (another program changes the
// file), a change (others read or change it).
const QStringList kBusy {QStringLiteral("está bloqueado por outro programa que o altera agora"),
    QStringLiteral("está em uso: outros programas o leem (relatórios, consultas) ou o alteram")};

bool saysBusy(const QString &err)
{
    return std::any_of(kBusy.begin(), kBusy.end(), [&](const QString &m) { return err.contains(m); });
}

} // namespace

class tst_SharedPlantFile : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    QProcessEnvironment env_;
    QString plant_;
    QByteArray loneCsv_;

    std::unique_ptr<QProcess> start(const QString &program, const QStringList &args) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->setWorkingDirectory(folder_.path());
        p->start(program, args);
        return p;
    }

    QStringList reportArguments() const
    {
        return {"--server", "sqlite:" + plant_, "--user", "demo", "--company", "1", "--line", "1", "--date",
            "01/03/2024", "--csv", "-"};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        for (const QString &e : cleanEnvironment({"R11_PASSWORD=senha-do-teste", "R11_ROLE_PASSWORD=papel-do-teste",
                 "R11_NEW_PASSWORD=senha-nova", "XDG_CONFIG_HOME=" + folder_.path()}))
            env_.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        plant_ = folder_.filePath(QStringLiteral("plant.db"));
        auto create = start(kPlantDb,
            {"create", plant_, "--carcasses", "3000", "--days", "1", "--lines", "1", "--first-day", "01/03/2024"});
        QVERIFY(create->waitForFinished(300000));
        QVERIFY2(create->exitCode() == 0, create->readAllStandardError().constData());
        auto lone = start(kReport, reportArguments());
        QVERIFY(lone->waitForFinished(300000));
        QVERIFY2(lone->exitCode() == 0, lone->readAllStandardError().constData());
        loneCsv_ = lone->readAllStandardOutput();
        QVERIFY(loneCsv_.count('\n') > 100);
    }

    void reportsWhileTheOwnerChangesAccounts()
    {
        // A long statement reads the file for 8 s (then its time limit ends
        // it); the owner's first change comes to its end meanwhile and waits
        // for it, and the reports that start then wait for the change. Then
        // the owner's loop runs until the last report ends, each change
        // taking the file's write lock at its end.
        auto longRead = start(kPlantDb,
            {"query", plant_, "--user", "demo", "--time-limit", "8",
                "WITH RECURSIVE N (I) AS (SELECT MIN(ID_LINHA_PRODUCAO) FROM TALVEX_PCP.LINHA_PRODUCAO "
                "UNION ALL SELECT I + 1 FROM N) SELECT MAX(I) X FROM N"});
        // Whether another program reads the file, or holds new readers off
        // (a change waiting to write): asked without waiting.
        auto fileIs = [&](const char *probe) {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(QFile::encodeName(plant_).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            const int rc = sqlite3_exec(db, probe, nullptr, nullptr, nullptr);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            return rc == SQLITE_BUSY;
        };
        // A process's state is seen only through the event loop.
        auto ended = [](const std::unique_ptr<QProcess> &p) {
            QCoreApplication::processEvents();
            return p->state() == QProcess::NotRunning;
        };
        QElapsedTimer guard; // only against a hang
        guard.start();
        // The login's reads before the statement hold the file for moments,
        // between key derivations; held through a whole second, the file is
        // read by the statement.
        QElapsedTimer held;
        for (bool holding = false; !(holding && held.elapsed() >= 1000);) {
            QVERIFY2(guard.elapsed() < 60000, "the long statement never came to read the file");
            QVERIFY2(!ended(longRead), "the long statement ended before it was seen reading the file");
            const bool busy = fileIs("BEGIN EXCLUSIVE");
            if (busy && !holding)
                held.start();
            holding = busy;
            QThread::msleep(10);
        }

        const QList<QStringList> changes {{"user-add", plant_, "turno", "1"}, {"grant", plant_, "turno", "2"},
            {"revoke", plant_, "turno", "1"}, {"user-remove", plant_, "turno"}};
        QStringList adminFailures;
        int changesMade = 0;
        std::unique_ptr<QProcess> admin;
        auto startChange = [&] { admin = start(kPlantDb, changes.at(changesMade % changes.size())); };
        startChange();
        while (!fileIs("SELECT COUNT(*) FROM R11_CONFIG")) {
            QVERIFY2(guard.elapsed() < 60000, "the change never came to wait for the long statement");
            QVERIFY2(!ended(admin), "the change ended before it waited for the long statement");
            QThread::msleep(10);
        }
        std::vector<std::unique_ptr<QProcess>> reports;
        for (int i = 0; i < 20; ++i)
            reports.push_back(start(kReport, reportArguments()));
        for (;;) {
            if (ended(admin)) {
                if (admin->exitStatus() != QProcess::NormalExit || admin->exitCode() != 0)
                    adminFailures << QString::fromUtf8(admin->readAllStandardError());
                ++changesMade;
                if (std::all_of(reports.begin(), reports.end(), ended))
                    break;
                startChange();
            }
            QVERIFY2(guard.elapsed() < 300000, "the runs did not end");
            QThread::msleep(10);
        }
        // Its statement has let go of the file by now; the process may still be ending.
        QVERIFY(ended(longRead) || longRead->waitForFinished(60000));
        const QString longReadSaid = QString::fromUtf8(longRead->readAllStandardError());
        QVERIFY2(longReadSaid.contains(QStringLiteral("passou do limite de 8 s")), qPrintable(longReadSaid));

        QStringList busy;
        for (const auto &p : reports) {
            const QByteArray out = p->readAllStandardOutput();
            const QString err = QString::fromUtf8(p->readAllStandardError());
            if (p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && out == loneCsv_ && err.isEmpty())
                continue;
            // Anything but a lone run's rows or the message of a file held past the wait is a fault.
            QVERIFY2(p->exitCode() == 1 && out.isEmpty() && saysBusy(err), qPrintable(err));
            busy << err;
        }
        for (const QString &failure : adminFailures)
            QVERIFY2(saysBusy(failure), qPrintable(failure));
        // The waits (45 s for a reader, 30 s for a change) are beyond what
        // the long statement and these changes hold the file.
        QVERIFY2(busy.isEmpty(), qPrintable(busy.join(QLatin1Char('\n'))));
        QVERIFY2(adminFailures.isEmpty(), qPrintable(adminFailures.join(QLatin1Char('\n'))));
        QVERIFY2(changesMade > 1, "the reports ended with the owner's first change");
    }
};

QTEST_GUILESS_MAIN(tst_SharedPlantFile)
#include "tst_sharedplantfile.moc"

// Faults of the outside world: the plant database file missing, not a plant
// database, locked by another writer, older than this program or lacking a
// routine, dropped while the report window is open, and corrupt. Each ends
// in one clear message; nothing is written to a file that is not ours to
// change, and a report window that is open stays usable.
#include "data/dataset.h"
#include "data/statement.h"
#include "faultfixture.h"
#include "frame/plugin.h"
#include "plantdb/plantdialect.h"
#include "reportwindow/declassifiedcarcasseswindow.h"
#include "search/searchdialog.h"
#include "support/data_plantfixture.h"
#include "support/modalhelper.h"
#include "widgets/dateedit.h"
#include "widgets/messages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace r11;
using namespace r11::hardening;
using r11::reports::test::kUser;
using r11::reports::test::kUserPassword;
using r11::reports::test::makePlantFixture;
using r11::reportwindow::DeclassifiedCarcassesWindow;

namespace {

// The selection that openWindow enters and checkStillUsable reads back. The fixture must hold rows
// for this day and line, because the locked-file test requires a record count above zero.
const QDate kDay(2024, 3, 1);
constexpr int kLine = 10;
constexpr int kCompany = 1;

// Sets parameters and leaves connecting to the caller, so a test can fail either through
// openFailure or through the first statement it runs.
void point(data::Connection &c, const QString &path, int company = kCompany)
{
    c.setParam(data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
    c.setParam(data::Connection::kUserName, kUser);
    c.setParam(data::Connection::kPassword, kUserPassword);
    c.setParam(session::kDefaultCompany, QString::number(company));
}

// Goes through a Statement, which connects by itself when the connection is closed. Tests
// therefore use it both to read the company and to set off a reconnect, and a failed connect
// leaves it as a DatabaseError.
QVariant currentCompany(data::Connection &c)
{
    data::Statement q(c);
    q.add(QStringLiteral("SELECT TALVEX.PKG_TALVEX.GET_EMPRESA EMPRESA FROM DUAL"));
    data::Dataset result;
    q.fill(result);
    return result.value(QStringLiteral("EMPRESA"));
}

// Returns the message of a failed open, or an empty string when the open succeeded. Exceptions of
// other types pass through and fail the test.
QString openFailure(data::Connection &c)
{
    try {
        c.open();
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return {};
}

// SQLite keeps its journal and shared-memory files beside the database and appends a suffix to the
// full name: for older.db the pattern older.db-* finds older.db-journal, older.db-wal and
// older.db-shm.
QStringList sideFiles(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral("-*")}, QDir::Files);
}

} // namespace

// The tests share one fixture and one list of messages. Each test that needs a plant file takes
// its own copy, and the windows are driven by real clicks, so success is a preview with pages and
// failure is an entry in the list.
class tst_Faults : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString fixture_; // a pristine copy; each test works on its own copy
    // Filled by the handler that initTestCase sets. runPreview watches its size to notice a failed
    // run, so code that replaces the handler must go on appending here.
    QList<std::pair<widgets::MessageKind, QString>> messages_;

    QString copyOfFixture(const QString &name)
    {
        const QString path = dir_.filePath(name + QStringLiteral(".db"));
        // QFile::copy refuses to overwrite, and the rows of a data-driven test reuse one name,
        // such as "corrupt" or "dropped". Without the removal the second row would throw.
        QFile::remove(path);
        if (!QFile::copy(fixture_, path))
            throw Error(QStringLiteral("cannot copy the fixture"));
        // The copy takes over the permissions of its source. Owner write is set explicitly because
        // tests change the copy through SQLite or by writing its bytes.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    // Runs Visualiza; true when the preview came up with pages (it is closed again).
    // The watch for the preview ends with the call: a run that fails shows no preview.
    bool runPreview(DeclassifiedCarcassesWindow &w)
    {
        bool previewSeen = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget *preview = QApplication::activeModalWidget();
            // Waits for the next tick, 20 ms later, while no modal widget is up, while it is the
            // report window itself, or while the preview is not yet visible.
            if (!preview || preview == &w || !preview->isVisible())
                return;
            // Must come before qWaitFor, which runs the event loop: a timer still ticking would
            // enter this lambda again from inside the wait.
            watch.stop();
            // The pages may arrive after the preview shows, so they get up to 10 seconds. The
            // preview is closed in either case, since a modal window left open would hold up the
            // rest of the test.
            previewSeen = QTest::qWaitFor([&] { return !w.run.report().pages().empty(); }, 10000);
            preview->close();
        });
        // Started before the click, because a modal preview can run its own event loop inside
        // mouseClick. The timer still fires there and closes it, which lets the click return.
        watch.start();
        // Messages from earlier runs must not end this one. In the corrupt-file test the second
        // click starts with 1 message, so the wait ends at 2.
        const int before = int(messages_.size());
        QTest::mouseClick(w.previewButton, Qt::LeftButton);
        // Either outcome ends the wait, so a failure does not take the full 60 seconds. The last
        // operand then turns a message without a preview, or a timeout, into false.
        return QTest::qWaitFor([&] { return previewSeen || messages_.size() > before; }, 60000) && previewSeen;
    }

    std::unique_ptr<DeclassifiedCarcassesWindow> openWindow(data::Connection &c)
    {
        auto w = std::make_unique<DeclassifiedCarcassesWindow>(c);
        w->show();
        // Gives null when the window is not exposed in time, so callers have to check the pointer
        // before they use it.
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        w->slaughterDateBox->setDate(kDay);
        w->setLineValue(kLine);
        return w;
    }

    // A report window as the plug-in keeps it: sessionModule and the search
    // dialog set up on a copy of the fixture, all released with it.
    struct LiveWindow {
        std::unique_ptr<session::SessionModule> sessionModule;
        std::unique_ptr<DeclassifiedCarcassesWindow> window;
        data::Connection &connection() { return sessionModule->connection; }
        // The order matters: the window and the search dialog were both built on the connection,
        // so they go first. The sessionModule member is destroyed after this body has run, which
        // keeps the connection alive until then.
        ~LiveWindow()
        {
            window.reset();
            delete search::searchDialog;
            search::searchDialog = nullptr;
            // This global only borrows the pointer owned by the member, so it is cleared before
            // that member is destroyed.
            session::sessionModule = nullptr;
        }
    };

    std::unique_ptr<LiveWindow> openLiveWindow(const QString &copyName)
    {
        // Created first so that its destructor resets the globals if a later step throws. The
        // window inside may be null, so callers check live->window.
        auto live = std::make_unique<LiveWindow>();
        live->sessionModule = reports::test::openSession(copyOfFixture(copyName), kCompany);
        session::sessionModule = live->sessionModule.get();
        search::searchDialog = new search::SearchDialog(&live->connection());
        live->window = openWindow(live->connection());
        return live;
    }

    // The window kept what the user had chosen and answers the next click.
    void checkStillUsable(DeclassifiedCarcassesWindow &w)
    {
        // A failed check returns from this helper alone. Qt Test marks the test as failed, but the
        // calling test runs on.
        QVERIFY(w.isVisible());
        QVERIFY(w.previewButton->isEnabled());
        QCOMPARE(w.slaughterDateBox->date(), kDay);
        QCOMPARE(w.lineValue(), double(kLine));
    }

private slots:
    void initTestCase()
    {
        fixture_ = makePlantFixture(dir_, QStringLiteral("report_data"), {1, 2, 3});
        plantdb::install();
        // The role password is read from the process environment, which all tests share. A test
        // that changes it has to put this value back.
        qputenv("R11_ROLE_PASSWORD", reports::test::kRolePassword.toUtf8());
        // The handler captures this, so cleanupTestCase replaces it with an empty one before the
        // test object goes away.
        widgets::setMessageHandler([this](widgets::MessageKind kind, const QString &text) {
            messages_.append({kind, text});
        });
    }

    void cleanupTestCase() { widgets::setMessageHandler({}); }

    // Runs before every data row, so checks such as messages_.size() == 1 count from the start of
    // that row unless the test clears the list itself.
    void init() { messages_.clear(); }

    // However a fault ended, no message the user was shown carried a password.
    void cleanup()
    {
        // Qt Test calls cleanup after each row, including one that failed. as_const keeps the
        // range loop from detaching the shared list.
        for (const auto &m : std::as_const(messages_)) {
            QVERIFY2(!m.second.contains(kUserPassword), qPrintable(m.second));
            QVERIFY2(!m.second.contains(reports::test::kRolePassword), qPrintable(m.second));
        }
    }

    void aMissingFileIsReportedAndNeverCreated_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected"); // %1: the path
        // The %1 stays in the table because the path is known only in the test, which fills it in
        // with expected.arg(path).
        const QString missing = QStringLiteral("Banco de dados não encontrado: %1");
        QTest::newRow("missing file") << QStringLiteral("nao-existe.db") << missing;
        QTest::newRow("missing folder") << QStringLiteral("pasta-que-nao-existe/plant.db") << missing;
        QTest::newRow("a folder, not a file")
            << QStringLiteral(".")
            << QStringLiteral("O banco de dados de planta %1 não é um arquivo comum: é uma pasta. Informe o arquivo "
                              "do banco de dados (sqlite:<arquivo>).");
    }

    void aMissingFileIsReportedAndNeverCreated()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        const QString path = dir_.filePath(relative);
        // The "." row resolves to the temporary folder itself, so this is true there and false for
        // the two missing paths. Comparing with it covers both: nothing created, nothing removed.
        const bool wasThere = QFileInfo::exists(path);
        session::SessionModule sessionModule;
        point(sessionModule.connection, path);
        const QString message = openFailure(sessionModule.connection);
        QCOMPARE(message, expected.arg(path));
        QVERIFY(!sessionModule.connection.isOpen());
        // A refusal at this stage does not count as a connect, unlike a set-up that fails after
        // login, which the missing-routine test expects to count as 1.
        QCOMPARE(sessionModule.connection.connectCount(), 0);
        QCOMPARE(QFileInfo::exists(path), wasThere);
        // The automatic connect of a statement ends the same way.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, currentCompany(sessionModule.connection));
        QCOMPARE(QFileInfo::exists(path), wasThere);
    }

    void aFileThatIsNotAPlantDatabaseIsRefusedUntouched_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("expected");
        const QString notPlant = QStringLiteral("O arquivo %1 não é um banco de dados de planta.");
        QTest::newRow("text file") << QByteArray("text") << notPlant;
        QTest::newRow("empty file") << QByteArray("empty") << notPlant;
        QTest::newRow("another application's SQLite file") << QByteArray("other") << notPlant;
        QTest::newRow("plant file of an older version") << QByteArray(
            "older") << QStringLiteral("O banco de dados de planta %1 tem a versão 0; este programa lê a versão 1.");
    }

    void aFileThatIsNotAPlantDatabaseIsRefusedUntouched()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, expected);
        QString path = dir_.filePath(QString::fromLatin1(kind) + QStringLiteral(".db"));
        if (kind == "text")
            writeFile(path, "SERVER NAME=sqlite:/tmp/x.db\nEste arquivo é texto.\n");
        else if (kind == "empty")
            writeFile(path, QByteArray());
        else if (kind == "other")
            plainExec(path,
                "PRAGMA application_id = 1179602432; CREATE TABLE notas (id INTEGER, texto TEXT);"
                "INSERT INTO notas VALUES (1, 'de outro programa');",
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        else {
            // A genuine plant file with nothing but its version changed, so the refusal has to
            // come from the version check and name version 0, not from the check for a plant file.
            path = copyOfFixture(QStringLiteral("older"));
            plainExec(path, "PRAGMA user_version = 0");
        }
        // Taken after the file is prepared and before the first open, so a difference later can
        // only come from the attempt to connect.
        const QByteArray before = fingerprint(path);

        session::SessionModule sessionModule;
        point(sessionModule.connection, path);
        QCOMPARE(openFailure(sessionModule.connection), expected.arg(path));
        QVERIFY(!sessionModule.connection.isOpen());
        QCOMPARE(sessionModule.connection.connectCount(), 0);
        QCOMPARE(fingerprint(path), before);
        // Equal bytes are not enough: a journal left beside the file would show that the refused
        // open had started to write.
        QCOMPARE(sideFiles(path), QStringList());
    }

    void aLockedFileFailsClearlyAndWorksOnceReleased()
    {
        const QString path = copyOfFixture(QStringLiteral("locked"));
        // The session connects before the lock is taken, so the failure under test is that of a
        // running report, not of a login.
        auto sessionModule = reports::test::openSession(path, kCompany);
        search::searchDialog = new search::SearchDialog(&sessionModule->connection);
        auto w = openWindow(sessionModule->connection);
        QVERIFY(w);

        {
            OtherWriter other(path);
            // EXCLUSIVE takes the lock at once instead of at the first write. With a rollback
            // journal this keeps readers out too, so the report cannot even read.
            other.exec("BEGIN EXCLUSIVE");
            other.exec(
                "UPDATE \"TALVEX_FIS.EMPRESA\" SET NOME_FANTASIA = 'Gravado pelo outro' WHERE CODIGO_EMPRESA = 1");
            // Spans the whole failed preview. At least 2000 ms must pass, so a report that gives
            // up at the first busy answer fails the test.
            QElapsedTimer waited;
            waited.start();
            QVERIFY(!runPreview(*w));
            QCOMPARE(messages_.size(), 1);
            QCOMPARE(messages_.first().first, widgets::MessageKind::Error);
            // In Portuguese, saying what holds the file.
            QCOMPARE(messages_.first().second,
                QStringLiteral("O banco de dados de planta %1 está bloqueado por outro programa que o altera agora; "
                               "tente de novo quando ele terminar.")
                    .arg(path));
            // It waited for the other writer before giving up.
            QVERIFY2(waited.elapsed() >= 2000, qPrintable(QString::number(waited.elapsed())));
            checkStillUsable(*w);
            // Makes the update permanent and frees the file. Closing the connection without it
            // would roll the change back, and the name read at the end would be the old one.
            other.exec("COMMIT");
        }

        messages_.clear();
        // value(0) yields an empty pair when the list is empty, so a run that times out without a
        // message can still be reported.
        QVERIFY2(runPreview(*w), qPrintable(messages_.value(0).second));
        QVERIFY(w->run.data.reportRows.recordCount() > 0);
        // The other writer's change is there: nothing was lost on either side.
        data::Statement q(sessionModule->connection);
        q.add(QStringLiteral("SELECT NOME_FANTASIA FROM TALVEX_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1"));
        data::Dataset d;
        q.fill(d);
        QCOMPARE(d.value(0).toString(), QStringLiteral("Gravado pelo outro"));
        // Still 1: the lock made a statement fail but did not cost the session its connection.
        QCOMPARE(sessionModule->connection.connectCount(), 1);

        // The window goes before the dialog, and both before sessionModule, which is destroyed at
        // the end of the function and owns their connection.
        w.reset();
        delete search::searchDialog;
        search::searchDialog = nullptr;
    }

    void aMissingRoutineStopsTheSetUpWithItsName()
    {
        const QString path = copyOfFixture(QStringLiteral("routine"));
        session::SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        point(c, path, 2);
        // The session's routine is gone from this server: unregistered between login and set-up.
        QObject::connect(&c, &data::Connection::opened, &c, [&c] {
            // Runs at every opened signal, so the automatic reconnect further down loses the
            // routine as well.
            const QVariant handle = c.database().driver()->handle();
            // The driver's handle is a QVariant holding a sqlite3 *. constData points at that
            // pointer, hence the extra dereference.
            sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
            // Null for all the callbacks deletes a function in SQLite. Name, argument count (0)
            // and encoding have to match the registration, or the routine stays in place.
            sqlite3_create_function_v2(
                db, "TALVEX__SET_NLS_PARAMETERS", 0, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
        const QString message = openFailure(c);
        QVERIFY2(message.contains(QLatin1String("SET_NLS_PARAMETERS")), qPrintable(message));
        QVERIFY(!message.contains(reports::test::kRolePassword));
        // A session without its date settings and company is not left connected:
        // the next statement sets up again, and meets the same missing routine.
        QVERIFY(!c.isOpen());
        // The login counts although the set-up after it failed and the connection was closed
        // again. The statement below makes it 2.
        QCOMPARE(c.connectCount(), 1);
        try {
            currentCompany(c);
            QFAIL("the set-up ran without its routine");
        } catch (const DatabaseError &e) {
            // The automatic connect has to report the same text as the explicit open, not a
            // follow-up error from the statement itself.
            QCOMPARE(e.message(), message);
        }
        QVERIFY(!c.isOpen());
        QCOMPARE(c.connectCount(), 2);
    }

    void aConnectionDroppedUnderTheWindowConnectsAgainWithItsSetUp_data()
    {
        QTest::addColumn<bool>("cutByTheDatabase"); // else closed: the connection knows it is closed
        QTest::newRow("closed") << false;
        QTest::newRow("cut by the database, unnoticed until the next statement") << true;
    }

    void aConnectionDroppedUnderTheWindowConnectsAgainWithItsSetUp()
    {
        QFETCH(bool, cutByTheDatabase);
        const auto live = openLiveWindow(QStringLiteral("dropped"));
        QVERIFY(live->window);
        DeclassifiedCarcassesWindow &w = *live->window;
        data::Connection &c = live->connection();
        QVERIFY2(runPreview(w), qPrintable(messages_.value(0).second));
        const int rows = w.run.data.reportRows.recordCount();

        // Moves the session away from DEFAULT COMPANY. Only with 2 here can the last check tell a
        // repeated set-up, which gives 1, from a company that was carried over.
        frame::atExportBoundary([] { frame::SetEmpresa(2); }, "SetEmpresa");
        QCOMPARE(currentCompany(c).toInt(), 2);
        QCOMPARE(c.connectCount(), 1);
        if (cutByTheDatabase) {
            plantdb::cutSession(c); // the server went away underneath
            QVERIFY(c.isOpen()); // nobody can tell yet
        } else {
            c.close();
            QVERIFY(!c.isOpen());
        }
        checkStillUsable(w);

        messages_.clear();
        QVERIFY2(runPreview(w), qPrintable(messages_.value(0).second));
        QVERIFY(messages_.isEmpty());
        // One reconnect in both rows, from 1 to 2, whether the connection knew it was closed or
        // found out during the statement. The message list is empty, so the user sees nothing of
        // it.
        QCOMPARE(c.connectCount(), 2);
        QCOMPARE(w.run.data.reportRows.recordCount(), rows);
        // The set-up ran again: the role (the report read the plant's tables) and the DEFAULT COMPANY, not
        // SetEmpresa's.
        QCOMPARE(currentCompany(c).toInt(), kCompany);
    }

    // The role password of this workstation is wrong by the time the dropped
    // connection comes back: the role step fails in a message that does not
    // show the password tried, and the window stays as the user left it.
    void aRoleRefusedOnReconnectShowsNoPassword()
    {
        const auto live = openLiveWindow(QStringLiteral("role-refused"));
        QVERIFY(live->window);
        DeclassifiedCarcassesWindow &w = *live->window;
        QVERIFY2(runPreview(w), qPrintable(messages_.value(0).second));

        const QString wrong = QStringLiteral("Papel-Errado-3391");
        qputenv("R11_ROLE_PASSWORD", wrong.toUtf8());
        // The open session is not affected by the changed variable. Closing it forces the next
        // preview through login and the role step with the wrong password.
        live->connection().close();
        messages_.clear();
        const bool shown = runPreview(w);
        // Restored before the first check, because a failing QVERIFY returns at once and would
        // leave the wrong password to the tests that follow.
        qputenv("R11_ROLE_PASSWORD", reports::test::kRolePassword.toUtf8());
        QVERIFY(!shown);
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(!messages_[0].second.contains(wrong), qPrintable(messages_[0].second));
        // Hiding the password must not empty the message: it still has to name TALVEX_USER.
        QVERIFY2(messages_[0].second.contains(QLatin1String("TALVEX_USER")), qPrintable(messages_[0].second));
        checkStillUsable(w);
    }

    void aCorruptFileEndsInAMessageAndTheWindowStays_data()
    {
        // An empty name means the file header is overwritten instead of a table. The second column
        // tells whether the open is still expected to succeed.
        QTest::addColumn<QString>("garbled");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file header") << QString() << false
                                     << QStringLiteral("O arquivo %1 não é um banco de dados de planta.");
        const QString damaged = QStringLiteral("O banco de dados de planta %1 está danificado ou foi trocado durante "
                                               "a leitura (por outro programa?). Gere o relatório de novo; se a falha "
                                               "voltar, restaure o arquivo de uma cópia.");
        // This table is needed at login, so the open already fails. The carcass table in the next
        // row is first read by the report, so there the window opens and the preview fails.
        QTest::newRow("the users' table") << QStringLiteral("R11_USUARIO") << false << damaged;
        QTest::newRow("the carcass table") << QStringLiteral("TALVEX_PEC.REGISTRO_ABATE") << true << damaged;
    }

    void aCorruptFileEndsInAMessageAndTheWindowStays()
    {
        QFETCH(QString, garbled);
        QFETCH(bool, connects);
        QFETCH(QString, expected);
        const QString path = copyOfFixture(QStringLiteral("corrupt"));
        if (garbled.isEmpty()) {
            // ReadWrite without Truncate replaces the first 100 bytes, the length of the SQLite
            // header, and keeps the rest. The file is closed at the end of this block, so the
            // bytes are on file before the fingerprint is taken.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(100, '\x5a'));
        } else {
            garbleTable(path, garbled);
        }
        // The reference is the damaged file, so the final comparison shows that neither the open
        // nor the report tried to repair or rewrite it.
        const QByteArray before = fingerprint(path);

        session::SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        point(c, path);
        const QString failure = openFailure(c);
        if (!connects) {
            QCOMPARE(failure, expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
            QVERIFY(!c.isOpen());
        } else {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            search::searchDialog = new search::SearchDialog(&c);
            auto w = openWindow(c);
            QVERIFY(w);
            QVERIFY(!runPreview(*w));
            QCOMPARE(messages_.size(), 1);
            QCOMPARE(messages_.first().second, expected.arg(path));
            checkStillUsable(*w);
            QVERIFY(!runPreview(*w)); // the same answer again, no crash, no hang
            QCOMPARE(messages_.size(), 2);
            w.reset();
            delete search::searchDialog;
            search::searchDialog = nullptr;
        }
        // Closed before the last fingerprint so that anything written on closing is caught too.
        // Rows whose open failed also pass here, with a connection that is already closed.
        c.close();
        QCOMPARE(fingerprint(path), before);
    }
};

// Creates the application object that the windows need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"

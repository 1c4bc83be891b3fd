// The report export's showing rule: modal only when the server's clock is
// within three hours of ours, modeless always; a plain dialog stands in for
// the report window, which this test is not about.
#include "frame/application.h"
#include "frame/reportexport.h"
#include "session/sessionmodule.h"
#include "support/plantsession.h"
#include "widgets/messages.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QThread>

using namespace r11;
using namespace r11::test;

namespace {

const QString kWarning = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

// Notes that a dialog was shown and, when it is modal, closes it from its own loop.
class ShowWatcher : public QObject {
public:
    // The watcher is not the dialog's child, so its flags can still be read after the dialog is
    // destroyed.
    explicit ShowWatcher(QDialog *dialog) { dialog->installEventFilter(this); }
    bool shown = false;
    bool shownModal = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = static_cast<QDialog *>(watched);
            shown = true;
            // Read at the moment of showing, because exec() makes a dialog modal only for the
            // length of its run.
            shownModal = dialog->isModal();
            // Queued, because exec() shows the dialog before it starts its loop: a direct reject()
            // here would find no loop to end, and the loop started afterwards would never return.
            if (shownModal)
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

// The server answers to the second: start right after a second begins, so
// that its clock and ours are read within the same second.
void atStartOfASecond()
{
    // At 300 ms into a second this sleeps 1000 - 300 + 20 = 720 ms and wakes about 20 ms into the
    // next one.
    QThread::msleep(1000 - QTime::currentTime().msec() + 20);
}

} // namespace

class tst_ReportExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<session::SessionModule> sessionModule_;
    QStringList warnings_;

private slots:
    void initTestCase()
    {
        // The environment is set before the session module is made and connected, so that both
        // find the test's values and not the user's.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        plantdb::install();
        path_ = makePlantDatabase(dir_);
        sessionModule_ = std::make_unique<session::SessionModule>();
        connectTo(sessionModule_->connection, path_, QStringLiteral("1"));
        // The global only borrows the module; sessionModule_ stays the owner.
        session::sessionModule = sessionModule_.get();
        widgets::setMessageHandler([this](widgets::MessageKind kind, const QString &text) {
            // A failed QCOMPARE leaves only this lambda: the test is marked as failed and the text
            // is not recorded.
            QCOMPARE(kind, widgets::MessageKind::Warning);
            warnings_.append(text);
        });
    }

    void cleanupTestCase()
    {
        // The handler holds this test object's pointer, and the global points at the module, so
        // both are cleared before their targets go.
        widgets::setMessageHandler({});
        session::sessionModule = nullptr;
        sessionModule_.reset();
    }

    void init() { warnings_.clear(); }

    void cleanup()
    {
        // Undoes a row's offset, so that later tests start with equal clocks, and destroys windows
        // that a test adopted and left alive.
        setClockOffset(path_, 0);
        frame::destroyAdoptedWindows();
    }

    void modalCallChecksTheClocks_data()
    {
        QTest::addColumn<int>("serverAhead"); // seconds; negative: behind
        QTest::addColumn<bool>("shown");
        // The limit is 3 * 3600 = 10800 s and still counts as near: 10740 and 10800 are shown,
        // 10860 is refused, and the same holds behind.
        QTest::newRow("2 h 59 min ahead") << (2 * 3600 + 59 * 60) << true;
        QTest::newRow("3 h 00 min ahead") << (3 * 3600) << true;
        QTest::newRow("3 h 01 min ahead") << (3 * 3600 + 60) << false;
        QTest::newRow("2 h 59 min behind") << -(2 * 3600 + 59 * 60) << true;
        QTest::newRow("3 h 00 min behind") << -(3 * 3600) << true;
        QTest::newRow("3 h 01 min behind") << -(3 * 3600 + 60) << false;
        QTest::newRow("same clock") << 0 << true;
    }

    void modalCallChecksTheClocks()
    {
        QFETCH(int, serverAhead);
        QFETCH(bool, shown);
        setClockOffset(path_, serverAhead);
        // Neither parented nor adopted, so the call itself has to delete the dialog; the QPointer
        // turns null when it does.
        QPointer<QDialog> form = new QDialog;
        ShowWatcher watcher(form);
        // Needed for the rows at exactly three hours: a second ticking over between the two
        // readings could turn 10800 into 10801 and refuse the window.
        atStartOfASecond();
        frame::showReportWindow(form, true); // returns normally either way
        QCOMPARE(watcher.shown, shown);
        QCOMPARE(watcher.shownModal, shown);
        QCOMPARE(warnings_, shown ? QStringList() : QStringList {kWarning});
        QVERIFY(!form); // destroyed before returning, shown or not
    }

    void modelessCallMakesNoClockCheck()
    {
        // Far beyond the three hours, so a modal call would warn and show nothing.
        setClockOffset(path_, 10 * 3600);
        QPointer<QDialog> form = new QDialog;
        ShowWatcher watcher(form);
        // Adoption hands over ownership, so cleanup() destroys the dialog that this test leaves
        // hidden.
        frame::adoptWindow(form);
        frame::showReportWindow(form, false);
        QVERIFY(watcher.shown);
        QVERIFY(!watcher.shownModal);
        QVERIFY(form && form->isVisible());
        QVERIFY(warnings_.isEmpty());
        form->close();
        // A deleteLater() takes effect only when its event is delivered. Delivering such events
        // here makes the next check meaningful: a dialog that deleted itself on closing would be
        // gone by now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form); // closing only hides
        QVERIFY(!form->isVisible());
    }

    void twoModelessFormsAreOpenTogether()
    {
        QPointer<QDialog> first = new QDialog;
        QPointer<QDialog> second = new QDialog;
        frame::adoptWindow(first);
        frame::adoptWindow(second);
        frame::showReportWindow(first, false);
        frame::showReportWindow(second, false);
        QVERIFY(first->isVisible());
        QVERIFY(second->isVisible());
        second->close();
        QVERIFY(first->isVisible());
        // The closed window still counts, because closing hides it without giving up its adoption.
        QCOMPARE(frame::adoptedWindowCount(), 2);
        frame::destroyAdoptedWindows(); // what unload does
        QVERIFY(!first);
        QVERIFY(!second);
    }

    void serverClockFailureIsRaisedAndTheFormLeftUnseen_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::newRow("modal") << true;
        // A modeless call raises the error too: it ignores the clock difference but still depends
        // on the server.
        QTest::newRow("modeless") << false;
    }

    void serverClockFailureIsRaisedAndTheFormLeftUnseen()
    {
        QFETCH(bool, modal);
        session::SessionModule broken;
        // Connecting to the absent database raises nothing yet; the error is expected only from
        // the show call below.
        connectTo(broken.connection, dir_.filePath(QStringLiteral("absent.db")));
        session::sessionModule = &broken;
        QPointer<QDialog> form = new QDialog;
        frame::adoptWindow(form);
        ShowWatcher watcher(form);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, frame::showReportWindow(form, modal));
        // Put back before the local module goes out of scope, since the global would otherwise
        // point at a dead object.
        session::sessionModule = sessionModule_.get();
        QVERIFY(!watcher.shown);
        QVERIFY(form); // still owned by the application object
        QVERIFY(warnings_.isEmpty());
    }

    void exportUsesTheReportWindowFactory_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<int>("left"); // windows alive after the call
        // A modal window is destroyed before the call returns, while a modeless one stays adopted.
        QTest::newRow("modal") << true << 0;
        QTest::newRow("modeless") << false << 1;
    }

    void exportUsesTheReportWindowFactory()
    {
        QFETCH(bool, modal);
        QFETCH(int, left);
        // Static, because the factory lambda below captures nothing and can reach only such
        // variables; they are set anew for each row.
        static QWidget *givenOwner;
        static int made;
        // A marker that is never dereferenced: it differs from null, so the later check proves
        // that the factory really received a null owner.
        givenOwner = reinterpret_cast<QWidget *>(1);
        made = 0;
        const frame::ReportWindowFactory saved = frame::reportWindowFactory;
        frame::reportWindowFactory = [](QWidget *owner) -> QDialog * {
            givenOwner = owner;
            ++made;
            // The watcher becomes this dialog's child, so the two are deleted together.
            auto *form = new QDialog;
            form->setObjectName(QStringLiteral("R11"));
            (new ShowWatcher(form))->setParent(form); // closes it when shown modally
            return form;
        };
        frame::Ex_F_RCarcacasDesclassificadasPHV6(modal);
        frame::reportWindowFactory = saved;
        QCOMPARE(made, 1);
        QCOMPARE(givenOwner, nullptr); // owned by the application object, not by a window
        // The test adopts nothing itself, so a count of 1 shows that the export adopted the
        // window.
        QCOMPARE(frame::adoptedWindowCount(), left);
        // After a modal call this must read as null, not as a pointer to the destroyed dialog.
        QCOMPARE(bool(frame::lastReportWindow), !modal);
        if (!modal)
            QVERIFY(frame::lastReportWindow->isVisible());
    }

    void exportWithoutAReportWindowIsAnError()
    {
        const frame::ReportWindowFactory saved = frame::reportWindowFactory;
        frame::reportWindowFactory = nullptr;
        QVERIFY_THROWS_EXCEPTION(Error, frame::Ex_F_RCarcacasDesclassificadasPHV6(true));
        frame::reportWindowFactory = saved;
        // The error comes before anything is adopted, so no window is left behind.
        QCOMPARE(frame::adoptedWindowCount(), 0);
    }
};

QTEST_MAIN(tst_ReportExport)
#include "tst_reportexport.moc"

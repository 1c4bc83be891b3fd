// The keys of the windows as a user presses them: real key events sent to the
// control that has the focus, on a plant database fixture
// (tests/fixtures/report_data.sql). F3 in a box opens one search dialog,
// Ctrl+Enter starts a line in a box, and every access key of every window
// works from every kind of control of that window that can hold the focus.
#include "preview/previewwindow.h"
#include "preview/printflow.h"
#include "reportwindow/declassifiedcarcasseswindow.h"
#include "search/searchdialog.h"
#include "support/data_plantfixture.h"
#include "support/modalhelper.h"
#include "support/testsupport.h"
#include "widgets/dateedit.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace r11;
using namespace r11::reports;
using namespace r11::reportwindow;
using r11::reports::test::makePlantFixture;
using r11::reports::test::openSession;

namespace {

// Presses keys in the report window, the search dialog and the preview, and checks what opens,
// closes, prints, is typed or takes the focus. One session and one search dialog, reached through
// a global pointer, serve the whole run, while each test gets a new report window and message
// recorder. The dialog and the preview block their caller, so their tests first queue the key
// press with whenModalIsUp and then open the window. The search dialog outlives the tests, so its
// search text and case option are put back after use. An unexpected message fails the test in
// cleanup.
const QDate kDay(2024, 3, 1);

// Runs user() from the event loop of the next modal window once it is active,
// and closes what user() leaves open.
void whenModalIsUp(const std::function<void(QWidget *)> &user)
{
    // The timer fires once an event loop runs, which is the modal window's own, so this must be
    // called before the blocking call that opens it. user is copied because the argument may be
    // gone by then; the locals it refers to live on, since their function is waiting in that call.
    QTimer::singleShot(0, qApp, [user] {
        QWidget *modal = nullptr;
        // Keys and focus need an active window, not just a visible one, so both are waited for
        // while events are processed.
        const bool up = QTest::qWaitFor([&] {
            modal = QApplication::activeModalWidget();
            return modal && modal->isActiveWindow();
        });
        // user() may close or even destroy the window; the guard turns null if it is destroyed.
        QPointer<QWidget> guard(modal);
        if (!up)
            return;
        user(modal);
        // A failed QVERIFY inside user() only leaves user(). Closing the window here lets the
        // blocked test go on and end.
        if (guard && guard->isVisible())
            guard->close();
    });
}

// Gives the named control of the window the focus; null when it cannot hold it.
QWidget *focusOn(QWidget *window, const QString &control)
{
    auto *target = window->findChild<QWidget *>(control);
    if (!target)
        return nullptr;
    // The reason is the one a user's Tab key would give.
    target->setFocus(Qt::TabFocusReason);
    QWidget *focus = QApplication::focusWidget();
    // A composite control may pass the focus to a child, such as the edit field inside it, so a
    // focus anywhere within the target counts.
    return focus && (focus == target || target->isAncestorOf(focus)) ? target : nullptr;
}

// Alt and the letter, sent to the control that has the focus.
void pressAccessKey(Qt::Key letter)
{
    // Needs a focusOn that succeeded just before, since the focus widget is used without a check.
    // The key goes to that widget and not to the named control, which may have passed the focus to
    // a child.
    QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
}

// Three rows, two of them holding a "C": a search for it keeps the dialog open.
const QString kThreeRows = QStringLiteral(R"(select 0 SEL, 1 "Código", 'Alcatra' "Nome" from DUAL )"
                                          R"(union all select 0 SEL, 2 "Código", 'Cupim' "Nome" from DUAL )"
                                          R"(union all select 0 SEL, 3 "Código", 'Costela' "Nome" from DUAL)");

} // namespace

// init and cleanup run around each data row, so a row sees a fresh window but the same database
// and search dialog as the rows before it.
class tst_Keyboard : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Members are destroyed from the last to the first: the window goes before the session whose
    // connection it was given, and the session before the directory holding the database.
    std::unique_ptr<session::SessionModule> sessionModule_;
    std::unique_ptr<DeclassifiedCarcassesWindow> window_;
    std::unique_ptr<r11::test::UserFeedback> feedback_;

    DeclassifiedCarcassesWindow &w() { return *window_; }
    search::SearchDialog &dialog() { return *search::searchDialog; }

    QPlainTextEdit *box(const QString &name) { return w().findChild<QPlainTextEdit *>(name); }

private slots:
    void initTestCase()
    {
        sessionModule_ = openSession(makePlantFixture(dir_, QStringLiteral("report_data"), {1, 2, 3}), 1);
        // The dialog gets a pointer to the session's connection, so it must be deleted while the
        // session still exists; cleanupTestCase does that.
        search::searchDialog = new search::SearchDialog(&sessionModule_->connection);
    }

    void cleanupTestCase()
    {
        delete search::searchDialog;
        search::searchDialog = nullptr;
    }

    void init()
    {
        // The recorder comes before the window, so it is already there while the window is built
        // and shown.
        feedback_ = std::make_unique<r11::test::UserFeedback>();
        window_ = std::make_unique<DeclassifiedCarcassesWindow>(sessionModule_->connection);
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        // Showing the window sets today's date and a line of its own choice, so the fixture's day
        // and line are set after show().
        w().slaughterDateBox->setDate(kDay);
        w().setLineValue(10);
    }

    void cleanup()
    {
        // The handlers refer to locals of the test that set them. Removing them here also covers a
        // test that left early on a failed check.
        preview::setPrintDialogHandler({});
        // The window goes before the messages are read, so that one raised while it closes counts
        // as well.
        window_.reset();
        QVERIFY2(feedback_->messages.isEmpty(), qPrintable(feedback_->messages.join(u'\n')));
        feedback_.reset();
    }

    void f3InABoxOpensOneSearchDialog_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("lote") << "lotBox" << Qt::KeyboardModifiers();
        QTest::newRow("lote, Shift") << "lotBox" << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("câmara") << "chamberBox" << Qt::KeyboardModifiers();
        QTest::newRow("câmara, Ctrl") << "chamberBox" << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void f3InABoxOpensOneSearchDialog()
    {
        QFETCH(QString, boxName);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // Counting starts before the key is sent. A key acted on twice, say by the box and again
        // by its window, would give 2.
        DialogCounter dialogs("r11::search::SearchDialog");
        box(boxName)->setFocus();
        QTest::keyClick(box(boxName), Qt::Key_F3, modifiers);
        QCOMPARE(dialogs.shown, 1);
    }

    void enterInABox_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focusAfter");
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto none = Qt::KeyboardModifiers();
        // The test types 12 before the key, so an expected "12" means the key added nothing, and
        // "12\n" that it added a line break.
        QTest::newRow("Enter in lote moves on") << "lotBox" << Qt::Key_Return << none << "12"
                                                << "chamberBox";
        QTest::newRow("Ctrl+Enter in lote starts a line") << "lotBox" << Qt::Key_Return << ctrl << "12\n"
                                                          << "lotBox";
        // Qt gives the keypad's Enter a key code of its own, so it needs its own row.
        QTest::newRow("Ctrl+keypad Enter in lote starts a line") << "lotBox" << Qt::Key_Enter << ctrl << "12\n"
                                                                 << "lotBox";
        QTest::newRow("Enter in câmara moves on") << "chamberBox" << Qt::Key_Return << none << "12"
                                                  << "lineBox";
        QTest::newRow("Ctrl+Enter in câmara starts a line") << "chamberBox" << Qt::Key_Return << ctrl << "12\n"
                                                            << "chamberBox";
        // A letter with Alt held that is no access key types nothing (it left "12x").
        const auto alt = Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Alt+X in câmara types nothing") << "chamberBox" << Qt::Key_X << alt << "12"
                                                       << "chamberBox";
        // O is the access key of OK in the search dialog, but no command of this window answers to
        // it.
        QTest::newRow("Alt+O in lote types nothing") << "lotBox" << Qt::Key_O << alt << "12"
                                                     << "lotBox";
    }

    void enterInABox()
    {
        QFETCH(QString, boxName);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, focusAfter);
        QPlainTextEdit *b = box(boxName);
        b->setFocus();
        QTest::keyClicks(b, QStringLiteral("12"));
        QTest::keyClick(b, key, modifiers);
        QCOMPARE(b->toPlainText(), text);
        // The focus is compared by object name, so a failure prints which control has it.
        QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    }

    void ctrlEnterGivesTwoLines()
    {
        w().lotBox->setFocus();
        QTest::keyClicks(w().lotBox, QStringLiteral("12"));
        QTest::keyClick(w().lotBox, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(w().lotBox, QStringLiteral("7"));
        // toPlainText() writes "\n" for a soft line separator as well as for a new block, so only
        // the block count proves that a real second line was started.
        QCOMPARE(w().lotBox->blockCount(), 2);
        QCOMPARE(w().lotBox->toPlainText(), QStringLiteral("12\n7"));
    }

    // The captions name their controls, as a screen reader reads them.
    void eachControlIsNamedByItsCaption_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("line") << "lineBox"
                              << "Linha Produção";
        QTest::newRow("date") << "slaughterDateBox"
                              << "Data do Abate";
        QTest::newRow("lot") << "lotBox"
                             << "Lote";
        QTest::newRow("chamber") << "chamberBox"
                                 << "Câmara";
    }
    void eachControlIsNamedByItsCaption()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        auto *widget = w().findChild<QWidget *>(control);
        QVERIFY(widget);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QStringList labels;
        // relations(Label) returns the objects that label this control, each paired with its
        // relation; their Name text is what is read out.
        for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        // Comparing with a list of one fails on a missing label and also on a second one.
        QCOMPARE(labels, QStringList {name});
    }

    void accessKeysOfTheReportWindow_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        const char *controls[] = {"lineBox", "slaughterDateBox", "lotBox", "chamberBox"};
        const std::pair<const char *, Qt::Key> keys[]
            = {{"Visualiza", Qt::Key_V}, {"Imprime", Qt::Key_I}, {"Sair", Qt::Key_S}};
        // Four controls and three keys give twelve rows, each named after its command and control.
        for (const char *control : controls)
            for (const auto &[command, key] : keys)
                QTest::addRow("%s from %s", command, control) << QString::fromLatin1(control) << key;
    }

    void accessKeysOfTheReportWindow()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        DialogCounter previews("r11::preview::PreviewWindow");
        int printDialogs = 0;
        // Returning false cancels the print dialog: the request is counted and nothing is printed.
        preview::setPrintDialogHandler([&](QPrinter &, QWidget *) {
            ++printDialogs;
            return false;
        });
        QVERIFY(focusOn(&w(), control));
        pressAccessKey(key);
        // All three effects are checked for each key, so a key that also sets off another command
        // fails. Alt+V, for instance, must open one preview, ask for no printer and leave the
        // window open.
        QCOMPARE(previews.shown, key == Qt::Key_V ? 1 : 0);
        QCOMPARE(printDialogs, key == Qt::Key_I ? 1 : 0);
        QCOMPARE(w().isVisible(), key != Qt::Key_S);
    }

    void accessKeysOfTheSearchDialog_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("effect");
        const char *controls[] = {"searchBox", "columnBox", "operatorBox", "grid", "upperCaseOption"};
        // For the three case options the effect is also the radio button's object name, by which
        // the test finds it; for the commands it is just a label.
        const struct {
            Qt::Key key;
            const char *effect;
        } keys[] = {{Qt::Key_O, "OK"}, {Qt::Key_C, "Cancela"}, {Qt::Key_L, "Localizar"}, {Qt::Key_M, "upperCaseOption"},
            {Qt::Key_N, "lowerCaseOption"}, {Qt::Key_I, "exactCaseOption"}};
        // Five controls and six keys give thirty rows.
        for (const char *control : controls)
            for (const auto &k : keys)
                QTest::addRow("%s from %s", k.effect, control)
                    << QString::fromLatin1(control) << k.key << QString::fromLatin1(k.effect);
    }

    void accessKeysOfTheSearchDialog()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        QFETCH(QString, effect);
        search::SearchDialog &d = dialog();
        auto *searchBox = r11::test::control<QLineEdit>(d, "searchBox");
        const auto caseOption = [&d](const char *name) { return r11::test::control<QRadioButton>(d, name); };
        searchBox->clear(); // the opening search shows all three rows
        caseOption("upperCaseOption")->setChecked(true);
        bool stillOpen = false;
        bool chosen = false;
        // Runs inside chooseKeys() further down; stillOpen and chosen carry what it saw back to
        // the checks.
        whenModalIsUp([&](QWidget *) {
            QWidget *target = focusOn(&d, control);
            QVERIFY(target);
            searchBox->setText(QStringLiteral("cu")); // one row, Cupim, in upper case
            // Another option than the one the key chooses, so that choosing shows.
            if (effect.endsWith(QLatin1String("CaseOption")))
                caseOption(effect == QLatin1String("exactCaseOption") ? "lowerCaseOption" : "exactCaseOption")
                    ->setChecked(true);
            pressAccessKey(key);
            // Read straight after the key, before whenModalIsUp closes whatever is still open.
            stillOpen = d.isVisible();
            // No radio button bears a command's name, so for the commands nothing is found and
            // chosen stays false.
            if (auto *radio = d.findChild<QRadioButton *>(effect))
                chosen = radio->isChecked();
        });
        d.parameters.sql = kThreeRows;
        d.parameters.multiSelection = true;
        // No value means the search was cancelled; a list, even an empty one, means it was
        // confirmed.
        const std::optional<QStringList> result = d.chooseKeys();
        if (effect == QLatin1String("OK")) {
            // OK with no row marked confirms an empty list. It must not run the waiting search for
            // "cu", which would give key 2 as Localizar does.
            QCOMPARE(result, std::optional<QStringList>(QStringList()));
        } else if (effect == QLatin1String("Cancela")) {
            QVERIFY(!stillOpen);
            QVERIFY(!result.has_value());
        } else if (effect == QLatin1String("Localizar")) {
            // The search leaves Cupim as the only row, and a single hit is taken at once, so its
            // key 2 comes back without a press of OK.
            QCOMPARE(result, std::optional<QStringList>(QStringList {QStringLiteral("2")}));
        } else {
            QVERIFY(stillOpen);
            QVERIFY(chosen);
        }
        // The same dialog serves the next row and later tests, so it gets its empty search and
        // upper case option back.
        searchBox->clear();
        caseOption("upperCaseOption")->setChecked(true);
    }

    void accessKeysOfThePreview_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        const char *controls[] = {"pageBox", "zoomBox"};
        for (const char *control : controls) {
            QTest::addRow("Sair from %s", control) << QString::fromLatin1(control) << Qt::Key_S;
            QTest::addRow("Imprime from %s", control) << QString::fromLatin1(control) << Qt::Key_I;
        }
    }

    void accessKeysOfThePreview()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        r11::test::TestReport report(3);
        preview::PreviewWindow preview;
        int printDialogs = 0;
        preview::setPrintDialogHandler([&](QPrinter &, QWidget *) {
            ++printDialogs;
            return false;
        });
        bool closedByKey = false;
        whenModalIsUp([&](QWidget *) {
            QVERIFY(focusOn(&preview, control));
            pressAccessKey(key);
            closedByKey = !preview.isVisible();
        });
        // Returns once the preview is closed, so the two results are final when they are compared.
        preview.showReport(report);
        QCOMPARE(closedByKey, key == Qt::Key_S);
        QCOMPARE(printDialogs, key == Qt::Key_I ? 1 : 0);
    }
};

QTEST_MAIN(tst_Keyboard)
#include "tst_keyboard.moc"

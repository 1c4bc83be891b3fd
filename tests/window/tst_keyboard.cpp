// The keys of the windows as a user presses them: real key events sent to the
// control that has the focus, on a plant database fixture
// (tests/fixtures/report_data.sql). F3 in a box opens one search dialog,
// Ctrl+Enter starts a line in a box, and every access key of every window
// works from every kind of control of that window that can hold the focus.
#include "data_plantfixture.h"
#include "forms/printflow.h"
#include "forms/tcf_preview7.h"
#include "forms/testsupport.h"
#include "reports/tf_rcarcacasdesclassificadasphv6.h"
#include "search/tf_pesquisaglobal7report.h"
#include "widgets/dateedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace r11;
using namespace r11::reports;
using r11::reports::test::makePlantFixture;
using r11::reports::test::openSession;

namespace {

// Each case puts the focus on a control, sends a key and checks its effect: a dialog counted, a
// text changed, the focus moved or a window closed. Keys that open a modal dialog block until it
// closes, so either DialogCounter rejects the dialog as it shows, or whenModalIsUp queues the code
// that works in it. The report window is new for each case, while the session and the search
// dialog are shared, so cases reset the dialog state they change. cleanup() also fails a case that
// left a message behind.
const QDate kDia(2024, 3, 1);

// Every showing of a dialog of one class, counted; each is closed as soon as it
// is up, so the key that opened it returns.
class DialogCounter : public QObject {
public:
    // Installed on the application object, the filter sees the events of all widgets in the main
    // thread. The class name needs its namespaces, because inherits() compares it with the full
    // name in the meta-object.
    explicit DialogCounter(const char *className) : className_(className) { qApp->installEventFilter(this); }

    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched->inherits(className_)) {
            ++shown;
            // Queued, because the Show event arrives before the dialog's own event loop runs; the
            // reject is then delivered inside that loop and ends it.
            QMetaObject::invokeMethod(watched, "reject", Qt::QueuedConnection);
        }
        // The event is counted but not consumed, so the dialog shows normally.
        return false;
    }

private:
    // The pointer is kept, not the text, so the string must outlive the counter; the cases pass
    // literals.
    const char *className_;
};

// Runs user() from the event loop of the next modal window once it is active,
// and closes what user() leaves open.
void whenModalIsUp(const std::function<void(QWidget *)> &user)
{
    // Returns at once; the timer fires in the next event loop, which is the dialog's own when the
    // caller opens it right after. The callback is copied, but the locals it refers to must live
    // until the dialog closes.
    QTimer::singleShot(0, qApp, [user] {
        QWidget *modal = nullptr;
        const bool up = QTest::qWaitFor([&] {
            modal = QApplication::activeModalWidget();
            return modal && modal->isActiveWindow();
        });
        // user() may close or destroy the window, so it is looked at again only through this
        // guard.
        QPointer<QWidget> guard(modal);
        // With no active modal window in time, user() is not run and the caller's flags keep their
        // starting values.
        if (!up)
            return;
        user(modal);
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
    target->setFocus(Qt::TabFocusReason);
    QWidget *focus = QApplication::focusWidget();
    // The focus may land on an inner child, such as an editor inside a compound control, and that
    // counts as success. The result is still the named control.
    return focus && (focus == target || target->isAncestorOf(focus)) ? target : nullptr;
}

// Alt and the letter, sent to the control that has the focus.
void pressAccessKey(Qt::Key letter) { QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier); }

// Three rows, two of them holding a "C": a search for it keeps the dialog open.
const QString kThreeRows = QStringLiteral(
    R"(select 0 SEL, 1 "Código", 'Alcatra' "Nome" from DUAL )"
    R"(union all select 0 SEL, 2 "Código", 'Cupim' "Nome" from DUAL )"
    R"(union all select 0 SEL, 3 "Código", 'Costela' "Nome" from DUAL)");

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<session::TGlobal_Library> library_;
    std::unique_ptr<TF_RCarcacasDesclassificadasPHV6> window_;
    std::unique_ptr<r11::test::UserFeedback> feedback_;

    TF_RCarcacasDesclassificadasPHV6 &w() { return *window_; }
    // Valid from initTestCase() until cleanupTestCase(), as the global pointer is null outside
    // that span.
    search::TF_PesquisaGlobal7Report &dialog() { return *search::F_PesquisaGlobal7Report; }

    QPlainTextEdit *box(const QString &name) { return w().findChild<QPlainTextEdit *>(name); }

private slots:
    void initTestCase()
    {
        library_ = openSession(makePlantFixture(dir_, QStringLiteral("report_data"), {1, 2, 3}), 1);
        search::F_PesquisaGlobal7Report = new search::TF_PesquisaGlobal7Report(&library_->DBXConnection);
    }

    void cleanupTestCase()
    {
        delete search::F_PesquisaGlobal7Report;
        search::F_PesquisaGlobal7Report = nullptr;
    }

    void init()
    {
        // Set up before the window, so that it is in place while the window is built and shown.
        feedback_ = std::make_unique<r11::test::UserFeedback>();
        window_ = std::make_unique<TF_RCarcacasDesclassificadasPHV6>(library_->DBXConnection);
        w().show();
        // Waits for an active window, not just a visible one, because focus and access keys depend
        // on activation.
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        w().cxDateEditDataAbate->setDate(kDia);
        w().setLineValue(10);
    }

    void cleanup()
    {
        // Handlers set by the cases refer to their local variables. Removing them here covers
        // cases that returned early on a failed check.
        forms::setPrintDialogHandler({});
        window_.reset();
        // Checked after the window is gone, so a message raised while it closes fails the case
        // too.
        QVERIFY2(feedback_->messages.isEmpty(), qPrintable(feedback_->messages.join(u'\n')));
        feedback_.reset();
    }

    void f3InABoxOpensOneSearchDialog_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Both boxes are tried with the bare key and with a modifier, which must not change the
        // result.
        QTest::newRow("lote") << "edtLote" << Qt::KeyboardModifiers();
        QTest::newRow("lote, Shift") << "edtLote" << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("câmara") << "edtCamara" << Qt::KeyboardModifiers();
        QTest::newRow("câmara, Ctrl") << "edtCamara" << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void f3InABoxOpensOneSearchDialog()
    {
        QFETCH(QString, boxName);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        DialogCounter dialogs("r11::search::TF_PesquisaGlobal7Report");
        box(boxName)->setFocus();
        // Comes back after the counter has rejected the dialog, so the count is final. Exactly 1
        // rules out a dead key as well as one handled twice, which would open a second dialog.
        QTest::keyClick(box(boxName), Qt::Key_F3, modifiers);
        QCOMPARE(dialogs.shown, 1);
    }

    void enterInABox_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        // The focus is checked along with the text: plain Enter must leave "12" unchanged and move
        // on, while Ctrl+Enter must add the line break and stay.
        QTest::addColumn<QString>("focusAfter");
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto none = Qt::KeyboardModifiers();
        QTest::newRow("Enter in lote moves on") << "edtLote" << Qt::Key_Return << none << "12" << "edtCamara";
        QTest::newRow("Ctrl+Enter in lote starts a line")
            << "edtLote" << Qt::Key_Return << ctrl << "12\n" << "edtLote";
        QTest::newRow("Ctrl+keypad Enter in lote starts a line")
            << "edtLote" << Qt::Key_Enter << ctrl << "12\n" << "edtLote";
        QTest::newRow("Enter in câmara moves on")
            << "edtCamara" << Qt::Key_Return << none << "12" << "DBLookupComboBoxLinha";
        QTest::newRow("Ctrl+Enter in câmara starts a line")
            << "edtCamara" << Qt::Key_Return << ctrl << "12\n" << "edtCamara";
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
        QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    }

    void ctrlEnterGivesTwoLines()
    {
        w().edtLote->setFocus();
        QTest::keyClicks(w().edtLote, QStringLiteral("12"));
        QTest::keyClick(w().edtLote, Qt::Key_Return, Qt::ControlModifier);
        // Typing goes on after the break, which shows that the text cursor moved to the new line:
        // "12", break, "7" makes two blocks.
        QTest::keyClicks(w().edtLote, QStringLiteral("7"));
        QCOMPARE(w().edtLote->blockCount(), 2);
        QCOMPARE(w().edtLote->toPlainText(), QStringLiteral("12\n7"));
    }

    void accessKeysOfTheReportWindow_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        const char *controls[] = {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "edtLote", "edtCamara"};
        const std::pair<const char *, Qt::Key> keys[] = {{"Visualiza", Qt::Key_V}, {"Imprime", Qt::Key_I},
                                                         {"Sair", Qt::Key_S}};
        // Four controls by three keys give twelve rows, each named after its command and control
        // so that a failure points to the pair.
        for (const char *control : controls)
            for (const auto &[command, key] : keys)
                QTest::addRow("%s from %s", command, control) << QString::fromLatin1(control) << key;
    }

    void accessKeysOfTheReportWindow()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        DialogCounter previews("r11::forms::TCF_Preview7");
        int printDialogs = 0;
        forms::setPrintDialogHandler([&](QPrinter &, QWidget *) {
            ++printDialogs;
            // False stands for a cancelled print dialog, so the key's effect is counted and
            // nothing is printed.
            return false;
        });
        QVERIFY(focusOn(&w(), control));
        pressAccessKey(key);
        // All three effects are checked for each key, so a key that also sets off another command
        // fails. After Alt+S the window must be hidden; after the other two it must still be
        // showing.
        QCOMPARE(previews.shown, key == Qt::Key_V ? 1 : 0);
        QCOMPARE(printDialogs, key == Qt::Key_I ? 1 : 0);
        QCOMPARE(w().isVisible(), key != Qt::Key_S);
    }

    void accessKeysOfTheSearchDialog_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("effect");
        const char *controls[] = {"Word_Search", "ComboBox1", "ComboBox2", "cxGrid1", "RadioMaiuscula"};
        const struct {
            Qt::Key key;
            // Tells the test which outcome to expect; for the three radio buttons it is also the
            // object name used to find them.
            const char *effect;
        } keys[] = {{Qt::Key_O, "OK"}, {Qt::Key_C, "Cancela"}, {Qt::Key_L, "Localizar"},
                    {Qt::Key_M, "RadioMaiuscula"}, {Qt::Key_N, "RadioMinuscula"}, {Qt::Key_I, "RadioIdentico"}};
        for (const char *control : controls)
            for (const auto &k : keys)
                QTest::addRow("%s from %s", k.effect, control) << QString::fromLatin1(control) << k.key
                                                               << QString::fromLatin1(k.effect);
    }

    void accessKeysOfTheSearchDialog()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        QFETCH(QString, effect);
        search::TF_PesquisaGlobal7Report &d = dialog();
        // The dialog is shared, so text or an option left by a case that failed halfway would
        // change this one's opening search.
        d.Word_Search->clear(); // the opening search shows all three rows
        d.RadioMaiuscula->setChecked(true);
        bool stillOpen = false;
        bool chosen = false;
        whenModalIsUp([&](QWidget *) {
            QWidget *target = focusOn(&d, control);
            QVERIFY(target);
            d.Word_Search->setText(QStringLiteral("cu")); // one row, Cupim, in upper case
            // Another option than the one the key chooses, so that choosing shows.
            if (effect.startsWith(QLatin1String("Radio")))
                (effect == QLatin1String("RadioIdentico") ? d.RadioMinuscula : d.RadioIdentico)->setChecked(true);
            pressAccessKey(key);
            // Sampled here because whenModalIsUp closes a dialog that is still open, after which
            // it would be hidden whatever the key did.
            stillOpen = d.isVisible();
            // For OK, Cancela and Localizar no radio button has that name, so chosen stays false
            // and is not checked.
            if (auto *radio = d.findChild<QRadioButton *>(effect))
                chosen = radio->isChecked();
        });
        d.parametrosPesquisa.Sql = kThreeRows;
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        // Blocks until the dialog closes; the callback queued above runs meanwhile.
        const std::optional<QStringList> result = d.Open();
        if (effect == QLatin1String("OK")) {
            // OK with no row marked gives an empty list, which is different from the missing value
            // that Cancela gives.
            QCOMPARE(result, std::optional<QStringList>(QStringList()));
        } else if (effect == QLatin1String("Cancela")) {
            QVERIFY(!stillOpen);
            QVERIFY(!result.has_value());
        } else if (effect == QLatin1String("Localizar")) {
            // The search for "cu" in upper case matches Cupim alone, and a single match ends the
            // dialog with its code, 2. Three rows or an empty list would mean the search did not
            // run.
            QCOMPARE(result, std::optional<QStringList>(QStringList{QStringLiteral("2")}));
        } else {
            QVERIFY(stillOpen);
            QVERIFY(chosen);
        }
        // Leaves the shared dialog as the next case expects it.
        d.Word_Search->clear();
        d.RadioMaiuscula->setChecked(true);
    }

    void accessKeysOfThePreview_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        const char *controls[] = {"NumEdit1", "AdrockComboBox1"};
        // Two controls by two keys give four rows.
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
        forms::TCF_Preview7 preview;
        int printDialogs = 0;
        forms::setPrintDialogHandler([&](QPrinter &, QWidget *) {
            ++printDialogs;
            return false;
        });
        bool closedByKey = false;
        whenModalIsUp([&](QWidget *) {
            QVERIFY(focusOn(&preview, control));
            pressAccessKey(key);
            // Read before whenModalIsUp closes the preview, otherwise Imprime would look as if it
            // had closed it too.
            closedByKey = !preview.isVisible();
        });
        preview.Execute(report);
        // Sair must close the preview without asking for a printer; Imprime must ask once and,
        // being refused, leave the preview open.
        QCOMPARE(closedByKey, key == Qt::Key_S);
        QCOMPARE(printDialogs, key == Qt::Key_I ? 1 : 0);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"

// The report form base: its tool bar, the guarded Visualiza/Imprime handlers
// (exit handling first, no re-entry, reset after an error) and the access
// keys and menu items that click the buttons.
#include "forms/reportformbase.h"
#include "support/testsupport.h"
#include "widgets/controlevents.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using r11::forms::ReportFormBase;
using r11::test::UserFeedback;

namespace {

// A report form as the real one binds it: both buttons go to its own
// previewClicked, which tells them apart by the sender. The lot box's exit
// handler updates a caption that the handler reads.
class ReportForm : public ReportFormBase {
public:
    ReportForm()
    {
        lotBox = new QPlainTextEdit(this);
        lotBox->setGeometry(122, 75, 81, 72);
        lotSummary = new QLabel(QStringLiteral("<Todos>"), this);
        lotSummary->setGeometry(230, 78, 100, 14);
        otherBox = new QLineEdit(this);
        otherBox->setGeometry(122, 160, 81, 22);
        r11::widgets::onExit(lotBox, [this] {
            ++exits;
            lotSummary->setText(lotBox->toPlainText().trimmed().isEmpty() ? QStringLiteral("<Todos>") : QString());
        });
        bindPreview([this](QObject *sender) { previewClicked(sender); });
        bindPrint([this](QObject *sender) { previewClicked(sender); });
    }

    // Notes the sender, the focus and the caption as they are when the handler starts, before the
    // two hooks below can change anything. A call that fails later is therefore counted too.
    void previewClicked(QObject *sender)
    {
        ReportFormBase::previewClicked(sender);
        senders << sender;
        focusAtStart << QApplication::focusWidget();
        captionAtStart << lotSummary->text();
        if (whileRunning) {
            // Moved out and cleared before it is called: if a second command did get through the
            // guard, it would be recorded once and not run the hook again without end.
            const auto work = std::move(whileRunning);
            whileRunning = {};
            work();
        }
        if (failNext) {
            // Cleared before the throw, so that only one call fails and the next command can
            // succeed.
            failNext = false;
            throw r11::Error(QStringLiteral("Falha no relatório"));
        }
    }

    QPlainTextEdit *lotBox;
    QLabel *lotSummary;
    QLineEdit *otherBox;
    int exits = 0;
    QList<QObject *> senders;
    QList<QWidget *> focusAtStart;
    QStringList captionAtStart;
    // Called in the middle of the handler, to let a test send another command while the first is
    // still running.
    std::function<void()> whileRunning;
    bool failNext = false;
};

// Delivers a command the way the user would: "click:<button>", "key:<sequence>"
// or "menu:<action>".
void deliver(ReportForm &form, const QString &how)
{
    // Takes everything after the first colon, so "key:Alt+V" gives "Alt+V" and "menu:printAction"
    // gives "printAction".
    const QString what = how.section(QLatin1Char(':'), 1);
    if (how.startsWith(QLatin1String("click:"))) {
        QTest::mouseClick(form.findChild<QToolButton *>(what), Qt::LeftButton);
    } else if (how.startsWith(QLatin1String("key:"))) {
        const QKeySequence sequence(what);
        // The toolbar commands take the focus away from the boxes, so a second command may find no
        // focused widget; the form then gets the keys.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keySequence(target, sequence);
    } else {
        const QMap<QString, QAction *> actions {{"previewAction", form.previewAction},
            {"printAction", form.printAction}, {"closeAction", form.closeAction}};
        // The name must be one of the three in the map, since any other gives a null action.
        actions.value(what)->trigger();
    }
}

} // namespace

class tst_ReportFormBase : public QObject {
    Q_OBJECT
private slots:
    void toolBarButtons();
    void senderIsTheButton_data();
    void senderIsTheButton();
    void secondCommandWhileRunningIsDropped_data();
    void secondCommandWhileRunningIsDropped();
    void errorIsShownAndGuardReset();
    void exitHandlingRunsBeforeTheHandler();
    void sairClosesTheWindow_data();
    void sairClosesTheWindow();
    void contextMenuOffersTheCommands();
};

void tst_ReportFormBase::toolBarButtons()
{
    ReportForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Relatorio"));
    QCOMPARE(form.size(), QSize(481, 199));
    // The mask holds both flags, so the test fails if either button is offered.
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The positions add up from the widths: 5 + 65 = 70 for the second button, 70 + 65 = 135 for
    // the separator, and 135 + 8 = 143 for the last.
    const struct {
        QToolButton *button;
        QString caption;
        QString hint;
        int left;
    } expected[] = {{form.previewButton, "&Visualiza", "Exibir o relatório em vídeo", 5},
        {form.printButton, "&Imprime", "Imprimir o relatório", 70},
        {form.closeButton, "&Sair", "Fechar a janela", 143}};
    for (const auto &e : expected) {
        QCOMPARE(e.button->text(), e.caption);
        QCOMPARE(e.button->toolTip(), e.hint);
        QCOMPARE(e.button->mapTo(&form, QPoint(0, 0)), QPoint(e.left, 5));
        QCOMPARE(e.button->size(), QSize(65, 26));
        // The buttons do not take the focus when clicked, so leaving the current box has to be
        // brought about by the command itself.
        QCOMPARE(e.button->focusPolicy(), Qt::NoFocus);
        QVERIFY(e.button->autoRaise());
        QVERIFY(e.button->font().bold());
        QCOMPARE(e.button->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    }
    QCOMPARE(form.commandSeparator->mapTo(&form, QPoint(0, 0)), QPoint(135, 5));
    QCOMPARE(form.commandSeparator->width(), 8);
    QVERIFY(form.grab().save(r11::test::screenshotPath(QStringLiteral("reportformbase.png"))));
}

void tst_ReportFormBase::senderIsTheButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("button");
    QTest::newRow("click Visualiza") << "click:previewButton"
                                     << "previewButton";
    QTest::newRow("click Imprime") << "click:printButton"
                                   << "printButton";
    QTest::newRow("Alt+V") << "key:Alt+V"
                           << "previewButton";
    QTest::newRow("Alt+I") << "key:Alt+I"
                           << "printButton";
    QTest::newRow("Ctrl+I") << "key:Ctrl+I"
                            << "previewButton";
    QTest::newRow("Ctrl+P") << "key:Ctrl+P"
                            << "printButton";
    QTest::newRow("menu item Visualiza") << "menu:previewAction"
                                         << "previewButton";
    QTest::newRow("menu item Imprime") << "menu:printAction"
                                       << "printButton";
}

void tst_ReportFormBase::senderIsTheButton()
{
    QFETCH(QString, how);
    QFETCH(QString, button);
    ReportForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Puts the focus in a box first, so that finding none when the handler starts shows that the
    // command removed it.
    form.otherBox->setFocus();

    deliver(form, how);
    QCOMPARE(form.senders.size(), 1);
    // Keys and menu items work by clicking the button, so the handler sees the button as sender
    // and not the action.
    QCOMPARE(form.senders.first()->objectName(), button);
    QCOMPARE(form.focusAtStart.first(), nullptr); // no control has the focus
}

void tst_ReportFormBase::secondCommandWhileRunningIsDropped_data()
{
    QTest::addColumn<QString>("first");
    // The command sent while the first is running. The pairs cover the same button, the other
    // button, keys and a menu item, as one guard serves both commands.
    QTest::addColumn<QString>("second");
    QTest::newRow("Visualiza during Visualiza") << "click:previewButton"
                                                << "click:previewButton";
    QTest::newRow("Imprime during Visualiza") << "click:previewButton"
                                              << "click:printButton";
    QTest::newRow("Visualiza during Imprime") << "click:printButton"
                                              << "click:previewButton";
    QTest::newRow("Alt+I during Visualiza") << "click:previewButton"
                                            << "key:Alt+I";
    QTest::newRow("Ctrl+I during Imprime") << "key:Ctrl+P"
                                           << "key:Ctrl+I";
    QTest::newRow("menu item during Visualiza") << "click:previewButton"
                                                << "menu:printAction";
}

void tst_ReportFormBase::secondCommandWhileRunningIsDropped()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    UserFeedback feedback;
    ReportForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // The second command is delivered from inside the handler of the first, which is still on the
    // call stack at that point.
    form.whileRunning = [&] { deliver(form, second); };
    deliver(form, first);
    // Only the first command was recorded; the second was dropped without a message and not kept
    // for later.
    QCOMPARE(form.senders.size(), 1);
    QCOMPARE(feedback.messages, QStringList());

    // The guard is down again: the next command runs.
    deliver(form, second);
    // Two and not three: the dropped command did not run late, and the hook was used up by the
    // first.
    QCOMPARE(form.senders.size(), 2);
}

void tst_ReportFormBase::errorIsShownAndGuardReset()
{
    UserFeedback feedback;
    ReportForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    form.failNext = true;
    QTest::mouseClick(form.previewButton, Qt::LeftButton);
    // The exception is caught on the way out of the handler and shown as an error, and the window
    // stays open.
    QCOMPARE(feedback.messages, QStringList {QStringLiteral("Falha no relatório")});
    QCOMPARE(feedback.kinds.first(), r11::widgets::MessageKind::Error);
    QVERIFY(form.isVisible());

    // Uses the other button, which shows that the error released the guard for both. The count of
    // 2 includes the failed call, which was recorded before it threw.
    QTest::mouseClick(form.printButton, Qt::LeftButton);
    QCOMPARE(form.senders.size(), 2);
    QCOMPARE(feedback.messages.size(), 1);
}

void tst_ReportFormBase::exitHandlingRunsBeforeTheHandler()
{
    ReportForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.lotBox->setFocus();
    QTest::keyClicks(form.lotBox, QStringLiteral("12"));
    // Typing does not count as leaving the box, so the caption is still the old one when the
    // button is clicked.
    QCOMPARE(form.exits, 0);
    QCOMPARE(form.lotSummary->text(), QStringLiteral("<Todos>"));

    QTest::mouseClick(form.printButton, Qt::LeftButton);
    // The click made the box lose the focus exactly once. With "12" in it, the exit handler
    // emptied the caption, and the handler already read the empty text.
    QCOMPARE(form.exits, 1);
    QCOMPARE(form.captionAtStart, QStringList {QString()}); // the handler saw the updated caption
    QCOMPARE(form.focusAtStart.first(), nullptr);
    QVERIFY(form.isActiveWindow()); // the window itself keeps the focus
}

void tst_ReportFormBase::sairClosesTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click:closeButton";
    QTest::newRow("Alt+S") << "key:Alt+S";
    QTest::newRow("Ctrl+F4") << "key:Ctrl+F4";
    QTest::newRow("menu item Sair") << "menu:closeAction";
}

void tst_ReportFormBase::sairClosesTheWindow()
{
    QFETCH(QString, how);
    ReportForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.otherBox->setFocus();
    deliver(form, how);
    QVERIFY(!form.isVisible());
    // Closing goes past the preview and print handlers.
    QCOMPARE(form.senders.size(), 0);
}

void tst_ReportFormBase::contextMenuOffersTheCommands()
{
    ReportForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The event needs the point both in the form's coordinates and on the screen. At (400, 150)
    // there is only empty form, clear of the label and both boxes.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(400, 150), form.mapToGlobal(QPoint(400, 150)));
    QApplication::sendEvent(&form, &event);
    QTRY_VERIFY(form.commandMenu->isVisible());
    QStringList items;
    // Turns the menu into one list of captions and shortcuts, with "-" for a separator, so a
    // single comparison covers contents and order.
    for (QAction *action : form.commandMenu->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + QLatin1Char(' ') + action->shortcut().toString());
    QCOMPARE(items, (QStringList {"&Visualiza Ctrl+I", "&Imprime Ctrl+P", "-", "&Sair Ctrl+F4"}));
    // An open popup menu takes the input, so it is closed before the form goes.
    form.commandMenu->hide();
}

QTEST_MAIN(tst_ReportFormBase)
#include "tst_reportformbase.moc"

// The base form: its frame and tool-bar strip, and Enter moving the focus on
// like Tab from every kind of control, also ones added after the window opened.
#include "forms/baseform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

using r11::forms::BaseForm;

namespace {

// A derived form with a single-line box, two multi-line boxes and a last box,
// plus a label that takes no focus.
class EntryForm : public BaseForm {
public:
    // The four boxes are created in the order first, memo, rich, last. Qt appends each new child
    // to the tab order, so this order is the chain that the Enter tests expect; creating them in
    // another order changes the results.
    EntryForm()
    {
        // The object name is how control() finds a box and what focusName() reports, so each box
        // needs a name of its own.
        auto place = [this](QWidget *w, const char *name, int top, int height) {
            w->setObjectName(QLatin1String(name));
            w->setGeometry(120, top, 200, height);
        };
        auto *label = new QLabel(QStringLiteral("Lote"), this);
        label->setGeometry(40, 60, 60, 14);
        place(new QLineEdit(this), "first", 60, 22);
        place(new QPlainTextEdit(this), "memo", 90, 60);
        place(new QTextEdit(this), "rich", 160, 60);
        place(new QLineEdit(this), "last", 230, 22);
    }
    // Gives null when no child has both this name and type T. T may be a base class:
    // enterMovesOn() asks for QWidget to reach any kind of box.
    template <typename T> T *control(const char *name) { return findChild<T *>(QLatin1String(name)); }
};

// An empty string stands for no focus at all, so a lost focus shows up as a failed comparison and
// not as a null access.
QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// QPlainTextEdit does not derive from QTextEdit and needs its own branch. The last cast is
// unchecked, so w must be one of the three kinds.
QString contents(QWidget *w)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return plain->toPlainText();
    return qobject_cast<QTextEdit *>(w)->toPlainText();
}

} // namespace

class tst_BaseForm : public QObject {
    Q_OBJECT
private slots:
    void frameAndToolBarStrip();
    // Qt Test calls a slot ending in _data to fill the table for the slot of the same name, which
    // then runs once per row.
    void enterMovesOn_data();
    void enterMovesOn();
    void otherKeysReachTheControl();
    void controlsAddedLaterMoveOnToo();
    void escapeLeavesTheWindowOpen();
};

void tst_BaseForm::frameAndToolBarStrip()
{
    EntryForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("<Inserir um Título>"));
    QCOMPARE(form.size(), QSize(615, 335));
    // Equal minimum and maximum sizes mean that the user cannot resize the form.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.toolBarStrip->geometry(), QRect(0, 0, 615, 37));
    QCOMPARE(form.toolBarTopMargin->geometry(), QRect(0, 0, 615, 5));
    QCOMPARE(form.toolBar->geometry(), QRect(0, 5, 615, 30));
    // The line covers rows 34 to 36, and 34 + 3 = 37 is the height of the strip.
    QCOMPARE(form.toolBarBottomLine->geometry(), QRect(0, 34, 615, 3));
    QCOMPARE(form.toolBarIndent->geometry(), QRect(0, 0, 4, 26));
    QCOMPARE(form.toolBarDivider->geometry(), QRect(4, 0, 1, 26));

    // The samples follow the geometry above: row 3 lies in the 5-pixel margin, row 20 in the bar,
    // row 35 in the bottom line, and row 300 well below the strip.
    const QImage image = form.grab().toImage();
    QCOMPARE(image.pixelColor(300, 3), QColor(Qt::white)); // spacer
    QCOMPARE(image.pixelColor(300, 20), QColor(Qt::white)); // tool bar
    QVERIFY(image.pixelColor(300, 35) != QColor(Qt::white)); // the bevel's line
    QCOMPARE(image.pixelColor(500, 300), form.palette().color(QPalette::Button)); // the empty body

    const QPoint screenCentre = form.screen()->availableGeometry().center();
    // Centres are rounded to whole pixels and 615 and 335 are odd, so a small offset is allowed.
    QVERIFY((form.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
}

void tst_BaseForm::enterMovesOn_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");

    QTest::newRow("single-line box") << "first" << int(Qt::Key_Return) << 0 << "memo";
    QTest::newRow("keypad Enter") << "first" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "memo";
    QTest::newRow("plain multi-line box, no line break") << "memo" << int(Qt::Key_Return) << 0 << "rich";
    QTest::newRow("rich multi-line box, no line break") << "rich" << int(Qt::Key_Return) << 0 << "last";
    QTest::newRow("Shift+Enter types Enter too") << "memo" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "rich";
    // The rows start once or more from each box; this one closes the ring.
    QTest::newRow("last control wraps to the first") << "last" << int(Qt::Key_Return) << 0 << "first";
}

void tst_BaseForm::enterMovesOn()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);

    EntryForm form;
    form.show();
    // Focus is only reported for an active window, so the test has to wait before it sets the
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *start = form.control<QWidget>(from.toLatin1().constData());
    start->setFocus();
    // Text typed first proves that the box takes keys, and gives the last comparison something
    // that a line break or a replaced selection would alter.
    QTest::keyClicks(start, QStringLiteral("12"));
    QCOMPARE(contents(start), QStringLiteral("12"));

    QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(focusName(), to);
    QCOMPARE(contents(start), QStringLiteral("12")); // the control never saw the Enter
}

void tst_BaseForm::otherKeysReachTheControl()
{
    EntryForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *memo = form.control<QPlainTextEdit>("memo");
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("a1-,"));
    // Backspace removes the comma and Tab is then appended, which turns "a1-," into "a1-" and a
    // tab character.
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Tab); // a plain-text box keeps Tab as a character
    QCOMPARE(memo->toPlainText(), QStringLiteral("a1-\t"));
    QCOMPARE(focusName(), QStringLiteral("memo"));
}

void tst_BaseForm::controlsAddedLaterMoveOnToo()
{
    EntryForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *added = new QPlainTextEdit(&form);
    added->setObjectName(QStringLiteral("added"));
    added->setGeometry(340, 60, 200, 60);
    // Qt does not show a child added to a visible parent by itself, and a hidden box is skipped in
    // the tab order.
    added->show();

    form.control<QWidget>("last")->setFocus();
    // The new box joined the end of the chain, so the ring is now last, added, first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("added"));
    QTest::keyClick(added, Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("first"));
    QCOMPARE(added->toPlainText(), QString());
}

void tst_BaseForm::escapeLeavesTheWindowOpen()
{
    EntryForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *first = form.control<QLineEdit>("first");
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Escape);
    QVERIFY(form.isVisible());
}

// The test class is declared in this source file, so its moc output has to be included below.
QTEST_MAIN(tst_BaseForm)
#include "tst_baseform.moc"

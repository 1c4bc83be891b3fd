// The date box as a user types in it: what it holds once the focus leaves
// (a valid date, an empty box, or the last valid date back after a refusal
// with its message), and its calendar in Portuguese whatever the locale.
#include "base/formatsettings.h"
#include "support/testsupport.h"
#include "widgets/dateedit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using r11::test::UserFeedback;
using r11::widgets::DateEdit;

namespace {

// The box and a control after it, in a window of their own.
struct Form {
    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        box = new DateEdit(&window);
        next = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        window.show();
        window.activateWindow();
    }
    QLineEdit *edit() const { return box->lineEdit(); }
    // Types the digits over the whole text, as a user does after selecting it;
    // no digits empties the box.
    void type(const QString &digits)
    {
        edit()->selectAll();
        if (digits.isEmpty())
            QTest::keyClick(edit(), Qt::Key_Delete);
        else
            QTest::keyClicks(edit(), digits);
    }

    UserFeedback feedback;
    QWidget window;
    DateEdit *box = nullptr;
    QLineEdit *next = nullptr;
};

} // namespace

class tst_DateEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { r11::formatSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy"); }
    void whatTheBoxHoldsAfterTheFocusLeaves_data();
    void whatTheBoxHoldsAfterTheFocusLeaves();
    void thePopUpIsNoLeaving();
    void theCalendarTakesADayFromTheKeyboard_data();
    void theCalendarTakesADayFromTheKeyboard();
    void theCalendarSpeaksPortuguese();
};

void tst_DateEdit::whatTheBoxHoldsAfterTheFocusLeaves_data()
{
    QTest::addColumn<QDate>("before"); // invalid: an empty box
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("message");
    const QDate day(2026, 3, 1);
    QTest::newRow("valid date") << day << "15032026"
                                << "15/03/2026"
                                << "";
    QTest::newRow("emptied") << day << ""
                             << ""
                             << "";
    QTest::newRow("31/02") << day << "31022026"
                           << "01/03/2026"
                           << "31/02/2026 não é uma data válida. A data volta a ser 01/03/2026.";
    QTest::newRow("29/02 in a leap year") << day << "29022024"
                                          << "29/02/2024"
                                          << "";
    QTest::newRow("29/02 in a common year") << day << "29022026"
                                            << "01/03/2026"
                                            << "29/02/2026 não é uma data válida. A data volta a ser 01/03/2026.";
    QTest::newRow("month 13") << day << "01132026"
                              << "01/03/2026"
                              << "01/13/2026 não é uma data válida. A data volta a ser 01/03/2026.";
    QTest::newRow("part of a date") << day << "120320"
                                    << "01/03/2026"
                                    << "12/03/20 não é uma data válida. A data volta a ser 01/03/2026.";
    QTest::newRow("31/02 in an empty box") << QDate() << "31022026"
                                           << ""
                                           << "31/02/2026 não é uma data válida. A data fica em branco.";
}

void tst_DateEdit::whatTheBoxHoldsAfterTheFocusLeaves()
{
    QFETCH(QDate, before);
    QFETCH(QString, typed);
    QFETCH(QString, held);
    QFETCH(QString, message);
    Form f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.box->setDate(before);
    f.box->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), f.edit());
    f.type(typed);
    QVERIFY(f.feedback.messages.isEmpty()); // nothing is said while the user types

    QTest::keyClick(f.edit(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.next); // the focus goes where the user sent it
    QCOMPARE(f.box->text(), held);
    QCOMPARE(f.box->date(), r11::formatSettings().parseDate(held));
    QCOMPARE(f.feedback.messages, message.isEmpty() ? QStringList() : QStringList {message});
    if (!message.isEmpty())
        QCOMPARE(f.feedback.kinds.value(0), r11::widgets::MessageKind::Warning);

    // What was kept is the box's last valid date from now on.
    f.box->setFocus(Qt::TabFocusReason);
    f.type(QStringLiteral("30022026"));
    QTest::keyClick(f.edit(), Qt::Key_Tab);
    QCOMPARE(f.box->text(), held);
}

void tst_DateEdit::thePopUpIsNoLeaving()
{
    Form f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.box->setDate(QDate(2026, 3, 1));
    f.box->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), f.edit());
    f.type(QStringLiteral("31022026"));

    // The calendar opens over the box and closes again: the text is still being typed.
    QTest::keyClick(f.edit(), Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(f.box->calendar()->isVisible());
    QTest::keyClick(f.box->calendar(), Qt::Key_Escape);
    QTRY_VERIFY(!f.box->calendar()->isVisible());
    QCOMPARE(f.box->text(), QStringLiteral("31/02/2026"));
    QVERIFY(f.feedback.messages.isEmpty());

    f.next->setFocus(Qt::MouseFocusReason);
    QCOMPARE(f.box->text(), QStringLiteral("01/03/2026"));
    QCOMPARE(f.feedback.messages.size(), 1);
}

void tst_DateEdit::theCalendarTakesADayFromTheKeyboard_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("keypad Enter") << Qt::Key_Enter;
}

// Alt+Down opens it, the arrows move, Return takes the day (it did nothing).
void tst_DateEdit::theCalendarTakesADayFromTheKeyboard()
{
    QFETCH(Qt::Key, key);
    Form f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.box->setDate(QDate(2026, 3, 10));
    f.box->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), f.edit());
    QTest::keyClick(f.edit(), Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(f.box->calendar()->isVisible());
    const auto where = [&] {
        QWidget *focused = QApplication::focusWidget();
        return focused && f.box->calendar()->isAncestorOf(focused) ? focused : f.box->calendar();
    };
    QTest::keyClick(where(), Qt::Key_Right);
    QTest::keyClick(where(), Qt::Key_Down);
    QTest::keyClick(where(), key);
    QTRY_VERIFY(!f.box->calendar()->isVisible());
    QCOMPARE(f.box->date(), QDate(2026, 3, 18));
    QCOMPARE(QApplication::focusWidget(), f.edit());
}

void tst_DateEdit::theCalendarSpeaksPortuguese()
{
    // The tests run under the C locale, as a host often does.
    QCOMPARE(QLocale().language(), QLocale::C);
    Form f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.box->setDate(QDate(2026, 3, 1));
    f.box->showCalendar();
    QCalendarWidget *calendar = f.box->calendar();
    QTRY_VERIFY(calendar->isVisible());

    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(month);
    QCOMPARE(month->text(), QStringLiteral("março"));
    auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    // The first row holds the names of the days, from Sunday; no week numbers.
    QStringList header;
    for (int column = 0; column < days->model()->columnCount(); ++column)
        header << days->model()->index(0, column).data().toString();
    QCOMPARE(header, (QStringList {"dom.", "seg.", "ter.", "qua.", "qui.", "sex.", "sáb."}));
    // 01/03/2026 is a Sunday: the day 1 shown first stands in the first column.
    int firstColumn = -1;
    for (int row = 1; row < days->model()->rowCount() && firstColumn < 0; ++row)
        for (int column = 0; column < 7 && firstColumn < 0; ++column)
            if (days->model()->index(row, column).data().toString() == QLatin1String("1"))
                firstColumn = column;
    QCOMPARE(firstColumn, 0);
    QVERIFY(calendar->grab().save(r11::test::screenshotPath(QStringLiteral("calendar.png"))));
}

QTEST_MAIN(tst_DateEdit)
#include "tst_dateedit.moc"

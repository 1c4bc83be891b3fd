// The numeric edit control, driven by real keys and clicks with a comma as the
// decimal separator and a full stop for thousands. One table holds the cases:
// each row sets up the box (focused, text, caret or selection), plays a script
// of keys and clicks, and checks the text, caret, selection, value, beeps,
// the text painted without focus, where the focus is and the events raised.
#include "base/formatsettings.h"
#include "support/testsupport.h"
#include "widgets/numericedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using r11::test::UserFeedback;
using r11::widgets::NumericEdit;

namespace {

// A window with the box under test and a second field for the focus to go to. The window owns both
// widgets. The signal handlers capture this, so a Fixture must stay where it was built and not be
// copied.
struct Fixture {
    Fixture()
    {
        window.resize(240, 80);
        edit = new NumericEdit(&window);
        edit->setGeometry(20, 10, 200, 24);
        // Created after the box, so by Qt's default tab order Tab goes from the box to this field
        // and Shift+Tab comes back.
        neighbour = new QLineEdit(&window);
        neighbour->setGeometry(20, 44, 200, 24);
        QObject::connect(edit, &NumericEdit::entered, [this] { ++enters; });
        QObject::connect(edit, &NumericEdit::exited, [this] { ++exits; });
    }
    QWidget window;
    NumericEdit *edit;
    QLineEdit *neighbour;
    int enters = 0;
    int exits = 0;
    // Not connected here: edgeCases installs the handler that counts it only for rows that ask for
    // one, because the box behaves differently without a handler.
    int outOfRange = 0;
};

// Plays "<BS>", "<^C>", "<A-x>" (Alt+x), "<TAB>", "<BTAB>", "<CLICK>", "<LCLICK>" (a click at the
// box's left end) and plain characters, each sent where the focus is.
void play(Fixture &f, const QString &script)
{
    // Looked up again for each key, since a <TAB> in the script moves the focus and the keys after
    // it belong to the other field. The box is used when nothing has the focus.
    auto target = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : f.edit; };
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script.at(i) != QLatin1Char('<')) {
            QTest::keyClick(target(), script.at(i).toLatin1());
            continue;
        }
        // For "<A-x>" at position 0, end is 4 and the token is "A-x", whose character 2 is the
        // letter. Every '<' in a script needs its '>', and so '<' cannot be typed as a plain
        // character.
        const qsizetype end = script.indexOf(QLatin1Char('>'), i);
        const QString token = script.mid(i + 1, end - i - 1);
        // Leaves i on the '>', and the loop's increment goes on to the character after it.
        i = end;
        if (token == QLatin1String("BS"))
            QTest::keyClick(target(), Qt::Key_Backspace);
        else if (token == QLatin1String("^C"))
            QTest::keyClick(target(), Qt::Key_C, Qt::ControlModifier);
        else if (token.startsWith(QLatin1String("A-")))
            QTest::keyClick(target(), token.at(2).toLatin1(), Qt::AltModifier);
        else if (token == QLatin1String("TAB"))
            QTest::keyClick(target(), Qt::Key_Tab);
        else if (token == QLatin1String("BTAB"))
            QTest::keyClick(target(), Qt::Key_Backtab, Qt::ShiftModifier);
        else if (token == QLatin1String("CLICK"))
            QTest::mouseClick(f.edit, Qt::LeftButton, {}, f.edit->rect().center());
        else if (token == QLatin1String("LCLICK"))
            QTest::mouseClick(f.edit, Qt::LeftButton, {}, QPoint(4, f.edit->height() / 2));
        else
            QFAIL(qPrintable(QStringLiteral("unknown token ") + token));
    }
}

} // namespace

class tst_NumericEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void edgeCases_data();
    void edgeCases();
    void constructionDefaults();
    void acceptsNoMoreThanFitsItsWidth();
    void paintsTheFormattedValueWithoutFocus_data();
    void paintsTheFormattedValueWithoutFocus();
    void theTextKeepsItsHeightWhenTheFocusLeaves();
};

// The separators are set once for the whole run, in settings the box shares with the rest of the
// program; texts such as "1.234,50" in the tests below depend on them.
void tst_NumericEdit::initTestCase()
{
    r11::formatSettings().decimalSeparator = QLatin1Char(',');
    r11::formatSettings().thousandSeparator = QLatin1Char('.');
}

// A row gives the set-up first, up to the script, and then what is expected, in the order of the
// columns. An empty script checks only how the given text is read and painted. The values must
// follow the columns in type and order.
void tst_NumericEdit::edgeCases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("showSeparator");
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    // Whether a handler for values out of range is installed; the box beeps only when there is
    // none.
    QTest::addColumn<bool>("rangeHandler");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("selected"); // characters selected from the caret on
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expText");
    QTest::addColumn<int>("expCaret");
    QTest::addColumn<int>("expSelected");
    QTest::addColumn<double>("expValue");
    QTest::addColumn<int>("expBeeps");
    // Checked in every row, also when the box keeps the focus: it is the formatted text the box
    // would show without it, so "" gives "0,00" at two decimals.
    QTest::addColumn<QString>("expPainted");
    QTest::addColumn<bool>("expFocused");
    QTest::addColumn<int>("expExits");
    QTest::addColumn<int>("expOutOfRange");

    // Reading the value.
    QTest::newRow("empty text reads 0") << "" << 2 << true << 0.0 << 0.0 << false << 0 << 0 << ""
                                        << "" << 0 << 0 << 0.0 << 0 << "0,00" << true << 0 << 0;
    QTest::newRow("a lone minus reads 0") << "-" << 2 << true << 0.0 << 0.0 << false << 1 << 0 << ""
                                          << "-" << 1 << 0 << 0.0 << 0 << "0,00" << true << 0 << 0;
    // The first comma starts the decimals and the second is passed over: 12, then 3 and 4, gives
    // 12.34. The text itself is left as it was.
    QTest::newRow("separators after the first are skipped")
        << "12,3,4" << 2 << true << 0.0 << 0.0 << false << 0 << 0 << ""
        << "12,3,4" << 0 << 0 << 12.34 << 0 << "12,34" << true << 0 << 0;
    QTest::newRow("thousands separator is skipped")
        << "1.234,5" << 2 << true << 0.0 << 0.0 << false << 0 << 0 << ""
        << "1.234,5" << 0 << 0 << 1234.5 << 0 << "1.234,50" << true << 0 << 0;
    // The sign has to survive an integer part of zero.
    QTest::newRow("negative fraction") << "-0,50" << 2 << true << 0.0 << 0.0 << false << 0 << 0 << ""
                                       << "-0,50" << 0 << 0 << -0.5 << 0 << "-0,50" << true << 0 << 0;

    // Showing the value.
    QTest::newRow("unfocused shows thousands and decimals")
        << "1234,5" << 2 << true << 0.0 << 0.0 << false << 6 << 0 << "<TAB>"
        << "1234,5" << 6 << 0 << 1234.5 << 0 << "1.234,50" << false << 1 << 0;
    QTest::newRow("without separator shows fixed format")
        << "1234,5" << 2 << false << 0.0 << 0.0 << false << 6 << 0 << "<TAB>"
        << "1234,5" << 6 << 0 << 1234.5 << 0 << "1234,50" << false << 1 << 0;
    // Leaving does not touch the text; coming back does. "1234,5" becomes "1234,50", padded to two
    // decimals but without the thousands separator, and all seven characters are selected. The one
    // exit is that of the first Tab.
    QTest::newRow("focus entry rewrites the text, all selected")
        << "1234,5" << 2 << true << 0.0 << 0.0 << false << 6 << 0 << "<TAB><BTAB>"
        << "1234,50" << 7 << 7 << 1234.5 << 0 << "1.234,50" << true << 1 << 0;

    // Typing.
    QTest::newRow("separator refused without decimals") << "12" << 0 << true << 0.0 << 0.0 << false << 2 << 0 << ","
                                                        << "12" << 2 << 0 << 12.0 << 1 << "12" << true << 0 << 0;
    // The typed full stop is not a thousands separator here but becomes the decimal comma; "12,"
    // with nothing after it still reads 12.
    QTest::newRow("full stop is taken as the comma") << "12" << 2 << true << 0.0 << 0.0 << false << 2 << 0 << "."
                                                     << "12," << 3 << 0 << 12.0 << 0 << "12,00" << true << 0 << 0;
    QTest::newRow("letter refused") << "12" << 2 << true << 0.0 << 0.0 << false << 2 << 0 << "a"
                                    << "12" << 2 << 0 << 12.0 << 1 << "12,00" << true << 0 << 0;
    // The sign pushes the digits one place to the right, so the caret moves from 2 to 3 to stay
    // where it was among them.
    QTest::newRow("minus puts the sign in front, caret stays on its digit")
        << "12" << 2 << true << 0.0 << 0.0 << false << 2 << 0 << "-"
        << "-12" << 3 << 0 << -12.0 << 0 << "-12,00" << true << 0 << 0;
    QTest::newRow("minus twice takes the sign away") << "12" << 2 << true << 0.0 << 0.0 << false << 2 << 0 << "--"
                                                     << "12" << 2 << 0 << 12.0 << 0 << "12,00" << true << 0 << 0;
    // Unlike a refused letter, this is silent: no beep is expected.
    QTest::newRow("minus on zero changes and types nothing")
        << "0,00" << 2 << true << 0.0 << 0.0 << false << 2 << 0 << "-"
        << "0,00" << 2 << 0 << 0.0 << 0 << "0,00" << true << 0 << 0;
    // Two characters selected from 0 are the whole text, so the minus replaces it instead of
    // changing the sign of 12.
    QTest::newRow("minus over the whole selection is typed")
        << "12" << 2 << true << 0.0 << 0.0 << false << 0 << 2 << "-"
        << "-" << 1 << 0 << 0.0 << 0 << "0,00" << true << 0 << 0;
    // The caret stands before the sign, where a digit would give "7-5"; the key is refused with a
    // beep.
    QTest::newRow("nothing is typed before the minus") << "-5" << 2 << true << 0.0 << 0.0 << false << 0 << 0 << "7"
                                                       << "-5" << 0 << 0 << -5.0 << 1 << "-5,00" << true << 0 << 0;
    QTest::newRow("full decimals refuse a digit at the end")
        << "3,14" << 2 << true << 0.0 << 0.0 << false << 4 << 0 << "5"
        << "3,14" << 4 << 0 << 3.14 << 1 << "3,14" << true << 0 << 0;
    QTest::newRow("backspace at the end deletes the last decimal")
        << "3,14" << 2 << true << 0.0 << 0.0 << false << 4 << 0 << "<BS>"
        << "3,1" << 3 << 0 << 3.1 << 0 << "3,10" << true << 0 << 0;
    // The caret is between the 1 and the 4. The 5 goes in there and the 4 drops out, so the
    // decimals stay at two and the caret ends at 4.
    QTest::newRow("a digit inside full decimals replaces the last")
        << "3,14" << 2 << true << 0.0 << 0.0 << false << 3 << 0 << "5"
        << "3,15" << 4 << 0 << 3.15 << 0 << "3,15" << true << 0 << 0;
    // Only the 1 before the caret goes; the replacing of the last decimal is for typed digits and
    // must not take the 4 as well.
    QTest::newRow("backspace inside decimals deletes only one digit")
        << "3,14" << 2 << true << 0.0 << 0.0 << false << 3 << 0 << "<BS>"
        << "3,4" << 2 << 0 << 3.4 << 0 << "3,40" << true << 0 << 0;
    // The caret is where a digit would push out the 4; a key press that types nothing must not do
    // so.
    QTest::newRow("copy inside full decimals leaves the text")
        << "3,14" << 2 << true << 0.0 << 0.0 << false << 3 << 0 << "<^C>"
        << "3,14" << 3 << 0 << 3.14 << 0 << "3,14" << true << 0 << 0;
    // The caret steps from 1 to 2, over the comma already there, and no second one is typed.
    QTest::newRow("comma goes past the existing separator")
        << "3,1" << 2 << true << 0.0 << 0.0 << false << 1 << 0 << ","
        << "3,1" << 2 << 0 << 3.1 << 0 << "3,10" << true << 0 << 0;
    // The comma after the 1 would give "1,2345"; what exceeds two decimals is cut off, leaving
    // "1,23" with the caret after the comma.
    QTest::newRow("comma cuts the text to the decimals") << "12345" << 2 << true << 0.0 << 0.0 << false << 1 << 0 << ","
                                                         << "1,23" << 2 << 0 << 1.23 << 0 << "1,23" << true << 0 << 0;

    // Leaving, and coming back with the mouse.
    QTest::newRow("out of range keeps the focus, event raised")
        << "11" << 0 << true << 1.0 << 10.0 << true << 2 << 0 << "<TAB>"
        << "11" << 2 << 2 << 11.0 << 0 << "11" << true << 0 << 1;
    // A letter with Alt held is no text: the box beeps and keeps its text (it typed "xbc" past the filter).
    QTest::newRow("Alt+letters type nothing")
        << "103" << 0 << true << 0.0 << 0.0 << false << 3 << 0 << "<A-x><A-b><A-c>"
        << "103" << 3 << 0 << 103.0 << 3 << "103" << true << 0 << 0;
    // Tab is refused: the focus stays, no exit is counted and the whole text is selected, ready to
    // be typed over.
    QTest::newRow("out of range without event beeps") << "11" << 0 << true << 1.0 << 10.0 << false << 2 << 0 << "<TAB>"
                                                      << "11" << 2 << 2 << 11.0 << 1 << "11" << true << 0 << 0;
    // The upper bound itself is allowed: 10 with a range of 1 to 10.
    QTest::newRow("inside the range may leave") << "10" << 0 << true << 1.0 << 10.0 << true << 2 << 0 << "<TAB>"
                                                << "10" << 2 << 0 << 10.0 << 0 << "10" << false << 1 << 0;
    // Zero in both bounds means no range at all, so the handler is installed but must not be
    // called.
    QTest::newRow("with both bounds 0 any value may leave")
        << "11" << 0 << true << 0.0 << 0.0 << true << 2 << 0 << "<TAB>"
        << "11" << 2 << 0 << 11.0 << 0 << "11" << false << 1 << 0;
    // A click at the left end would put the caret at 0, but the click that brings the focus
    // selects all the text and leaves the caret at 4.
    QTest::newRow("the first click selects all")
        << "3,14" << 2 << true << 0.0 << 0.0 << false << 1 << 0 << "<TAB><LCLICK>"
        << "3,14" << 4 << 4 << 3.14 << 0 << "3,14" << true << 1 << 0;
    // The first click has already brought the focus and selected all; the second finds the box
    // focused and puts the caret at 0 with nothing selected.
    QTest::newRow("a later click only places the caret")
        << "3,14" << 2 << true << 0.0 << 0.0 << false << 1 << 0 << "<TAB><CLICK><LCLICK>"
        << "3,14" << 0 << 0 << 3.14 << 0 << "3,14" << true << 1 << 0;
}

// The order of the set-up matters: changing the decimals and gaining the focus both rewrite the
// text, so the row's raw text is set after them, and the caret after the text.
void tst_NumericEdit::edgeCases()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(bool, showSeparator);
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(bool, rangeHandler);
    QFETCH(int, caret);
    QFETCH(int, selected);
    QFETCH(QString, script);

    UserFeedback feedback;
    Fixture f;
    f.edit->setDecimals(quint8(decimals));
    f.edit->setShowSeparator(showSeparator);
    f.edit->setMinValue(minValue);
    f.edit->setMaxValue(maxValue);
    if (rangeHandler)
        f.edit->setOutOfRangeHandler([&f] { ++f.outOfRange; });
    f.window.show();
    // A window that is not active cannot give its box the focus, and the keys would go nowhere
    // useful.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.edit->setFocus();
    QVERIFY(f.edit->hasFocus());
    f.edit->setText(text);
    if (selected > 0)
        f.edit->setSelection(caret, selected);
    else
        f.edit->setCursorPosition(caret);
    // Counting starts here, so only the exits caused by the script are compared.
    f.exits = 0;

    play(f, script);

    // QTEST compares with the named column of the current row, so the expected values need no
    // QFETCH.
    QTEST(f.edit->text(), "expText");
    QTEST(f.edit->cursorPosition(), "expCaret");
    QTEST(int(f.edit->selectionLength()), "expSelected");
    QTEST(f.edit->value(), "expValue");
    QTEST(feedback.beeps, "expBeeps");
    QTEST(f.edit->paintedText(), "expPainted");
    QTEST(f.edit->hasFocus(), "expFocused");
    QTEST(f.exits, "expExits");
    QTEST(f.outOfRange, "expOutOfRange");
}

void tst_NumericEdit::constructionDefaults()
{
    NumericEdit edit;
    QCOMPARE(edit.text(), QString());
    QCOMPARE(edit.value(), 0.0);
    QCOMPARE(int(edit.decimals()), 2);
    QCOMPARE(edit.valueAlignment(), Qt::Alignment(Qt::AlignRight));
    QVERIFY(edit.showSeparator());
    // Both bounds at 0 mean that a new box accepts any value.
    QCOMPARE(edit.minValue(), 0.0);
    QCOMPARE(edit.maxValue(), 0.0);

    // The text holds the value rounded to two decimals and without thousands separators; only the
    // painted text groups the digits.
    edit.setValue(-1234567.891);
    QCOMPARE(edit.text(), QStringLiteral("-1234567,89"));
    QCOMPARE(edit.paintedText(), QStringLiteral("-1.234.567,89"));
    // Fewer decimals rewrite the text at once, rounding -1234567,89 to -1234568 rather than
    // cutting it.
    edit.setDecimals(0);
    QCOMPARE(edit.text(), QStringLiteral("-1234568"));
    edit.setValue(-0.001);
    QCOMPARE(edit.text(), QStringLiteral("0")); // rounded to zero, no sign
}

// The box does not scroll: digits that would not fit are not taken.
void tst_NumericEdit::acceptsNoMoreThanFitsItsWidth()
{
    UserFeedback feedback;
    Fixture f;
    // Only 48 pixels wide instead of the fixture's 200, so that twelve digits cannot fit.
    f.edit->setGeometry(20, 10, 48, 24);
    f.edit->setDecimals(0);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.edit->setFocus();
    const QString digits = QStringLiteral("123456789012");
    QTest::keyClicks(f.edit, digits);
    const QString taken = f.edit->text();
    QVERIFY(!taken.isEmpty());
    // What was taken must be the beginning of what was typed: once the box is full the later
    // digits are dropped, and none of the earlier ones is pushed out.
    QVERIFY2(taken.size() < digits.size() && digits.startsWith(taken), qPrintable(taken));
    QVERIFY(f.edit->fontMetrics().horizontalAdvance(taken) < f.edit->width());
    // A full box is silent, unlike a refused character.
    QCOMPARE(feedback.beeps, 0);

    // Backspace makes room again.
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    // The room of the deleted digit must be usable again, so the text ends in 7 at the same length
    // as before.
    QTest::keyClick(f.edit, Qt::Key_7);
    QCOMPARE(f.edit->text(), taken.chopped(1) + QLatin1Char('7'));
}

void tst_NumericEdit::paintsTheFormattedValueWithoutFocus_data()
{
    QTest::addColumn<int>("alignment");
    QTest::newRow("right") << int(Qt::AlignRight);
    QTest::newRow("left") << int(Qt::AlignLeft);
    QTest::newRow("centre") << int(Qt::AlignHCenter);
}

// The dark pixels of the unfocused box span the formatted text ("1.234,50",
// not the raw "1234,5") where its alignment and margins put it.
void tst_NumericEdit::paintsTheFormattedValueWithoutFocus()
{
    QFETCH(int, alignment);
    Fixture f;
    f.edit->setValueAlignment(Qt::Alignment(alignment));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // Set without the formatting that focus entry does, so that the raw and the painted text
    // differ in the picture.
    f.edit->setText(QStringLiteral("1234,5"));
    f.neighbour->setFocus();
    QVERIFY(!f.edit->hasFocus());

    const QImage image = f.edit->grab().toImage();
    QVERIFY(image.save(r11::test::screenshotPath(QStringLiteral("numericedit-%1.png").arg(QTest::currentDataTag()))));
    // Start values that any dark pixel replaces. Without one, right - left + 1 is negative and the
    // width check fails.
    int left = image.width(), right = -1;
    // Three pixels on each side are left out, so that the box's frame does not count as text.
    for (int x = 3; x < image.width() - 3; ++x)
        for (int y = 3; y < image.height() - 3; ++y)
            if (image.pixelColor(x, y).lightness() < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const QFontMetrics metrics(f.edit->font());
    const int painted = metrics.horizontalAdvance(QStringLiteral("1.234,50"));
    const int raw = metrics.horizontalAdvance(QStringLiteral("1234,5"));
    // Both end columns belong to the ink, hence the + 1: columns 130 to 179 are 50 pixels.
    QVERIFY2(qAbs((right - left + 1) - painted) <= 4, // side bearings
        qPrintable(QStringLiteral("ink %1..%2, text %3").arg(left).arg(right).arg(painted)));
    // The width check allows 4 pixels either way; the two texts must differ by more than 8 for the
    // raw one not to pass as the formatted one.
    QVERIFY(painted - raw > 8); // so the ink tells the two texts apart

    // Left and right allow up to 12 pixels for frame and margin; centred text must have its middle
    // within 2 pixels of the box's.
    const int width = f.edit->width();
    if (alignment == Qt::AlignRight)
        QVERIFY2(width - right < 12, qPrintable(QString::number(right)));
    else if (alignment == Qt::AlignLeft)
        QVERIFY2(left < 12, qPrintable(QString::number(left)));
    else
        QVERIFY2(qAbs((left + right) / 2 - width / 2) <= 2, qPrintable(QString::number((left + right) / 2)));
}

// The first and last rows of dark pixels of the box.
static std::pair<int, int> inkRows(NumericEdit *edit)
{
    // Uses the same 3 pixel border and darkness limit as the alignment test. A picture without
    // dark pixels gives {height, -1}, with the second below the first.
    const QImage image = edit->grab().toImage();
    int top = image.height(), bottom = -1;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (image.pixelColor(x, y).lightness() < 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {top, bottom};
}

// The page box of the preview: a bold font that nearly fills the box's height.
void tst_NumericEdit::theTextKeepsItsHeightWhenTheFocusLeaves()
{
    Fixture f;
    QFont font = f.edit->font();
    font.setBold(true);
    font.setPixelSize(13);
    f.edit->setFont(font);
    f.edit->setDecimals(0);
    f.edit->setValueAlignment(Qt::AlignHCenter);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // The text is typed with the focus in the box, so the first picture shows the box's editing
    // state and the second its own painting of the value.
    f.edit->setFocus();
    f.edit->selectAll();
    QTest::keyClicks(f.edit, QStringLiteral("12"));
    QVERIFY(f.edit->hasFocus());
    f.edit->setReadOnly(true); // no caret in the picture
    const auto focused = inkRows(f.edit);
    f.edit->setReadOnly(false);
    f.neighbour->setFocus();
    QVERIFY(!f.edit->hasFocus());
    QCOMPARE(f.edit->paintedText(), QStringLiteral("12"));
    const auto unfocused = inkRows(f.edit);
    // Two blank pictures would compare equal, so the focused one must contain ink before the
    // comparison means anything.
    QVERIFY(focused.second > focused.first);
    // Equal to the pixel: the text may neither shift up or down nor be cut when the painting
    // changes.
    QCOMPARE(unfocused, focused);
}

QTEST_MAIN(tst_NumericEdit)
#include "tst_numericedit.moc"

// The preview window with a real viewer over a small report: generation on the
// page box's first focus (once, again after a failure), the page box going to
// the typed page, the page keys moving through pages at the scroll ends, the
// zoom list, printing, and closing.
#include "base/formatsettings.h"
#include "forms/printflow.h"
#include "forms/reportviewer.h"
#include "forms/tcf_preview7.h"
#include "forms/tnumedit.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using r11::forms::ReportViewer;
using r11::forms::TCF_Preview7;
using r11::test::TestReport;
using r11::test::UserFeedback;

namespace {

// A preview shown over a report of five pages, as Execute does but without its
// modal loop, so that the test drives it from outside.
struct Preview {
    // The count of failures is the number of generation attempts that fail before one succeeds:
    // with 1, the first attempt fails and the second works. Both the count and the viewer's report
    // must be set before the window is shown, because the page box gets the focus then and that
    // starts the generation.
    explicit Preview(int failures = 0)
    {
        report.failuresLeft = failures;
        window.ppViewer1->setReport(&report);
        window.showMaximized();
    }
    QWidget *focus() const { return QApplication::focusWidget(); }
    // Sends the key to whichever widget has the focus, as a real keyboard would, so a test also
    // notices when the focus is in the wrong place. The window itself gets the key when nothing
    // has the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus() ? focus() : &window, key, modifiers);
    }
    // Pages count from 1; 0 means that no page has been generated yet, as after a failed
    // generation.
    int page() const { return window.ppViewer1->AbsolutePageNo(); }
    QScrollBar *vertical() const { return window.ppViewer1->verticalScrollBar(); }
    QScrollBar *horizontal() const { return window.ppViewer1->horizontalScrollBar(); }

    // Members are destroyed in reverse order, so keep this one: the window goes first, then the
    // report that its viewer points to, then the feedback that collects messages.
    UserFeedback feedback;
    TestReport report{5};
    TCF_Preview7 window;
};

} // namespace

class tst_Preview7 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowLayout();
    void generatesOnceOnTheFirstFocus();
    void failedGenerationIsTriedAgain();
    void pageBoxGoesToTheTypedPage_data();
    void pageBoxGoesToTheTypedPage();
    void fractionIsNotAPageNumber();
    void pagingButtons();
    void pageUpAndDownCrossPagesAtTheEnds();
    void homeAndEnd_data();
    void homeAndEnd();
    void arrowsScrollOneStep();
    void zoomList();
    void printsThroughThePrintFlow();
    void executeIsModalAndEscapeCloses();
};

void tst_Preview7::initTestCase()
{
    // The separators are global settings. Fixing them once before all tests makes "4,5" a fraction
    // whatever the locale of the machine.
    r11::formatSettings().decimalSeparator = QLatin1Char(',');
    r11::formatSettings().thousandSeparator = QLatin1Char('.');
}

void tst_Preview7::windowLayout()
{
    UserFeedback feedback;
    TestReport report(5);
    TCF_Preview7 window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Visualização"));
    QCOMPARE(window.L_Status->text(), QStringLiteral("..."));
    QCOMPARE(window.NumEdit1->size(), QSize(34, 24));
    QCOMPARE(int(window.NumEdit1->Decimals()), 0);
    QCOMPARE(window.NumEdit1->Alignment(), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(window.NumEdit1->font().pixelSize(), 13);
    QVERIFY(window.NumEdit1->font().bold());
    QCOMPARE(window.NumEdit1->toolTip(), QStringLiteral("Ir para a página ..."));
    QCOMPARE(window.NumEdit1->Value(), 1.0);
    const QStringList hints{window.SpeedButton3->toolTip(), window.SpeedButton4->toolTip(),
                            window.SpeedButton5->toolTip(), window.SpeedButton6->toolTip()};
    QCOMPARE(hints, (QStringList{"Primeira página", "Página anterior", "Próxima página", "Última página"}));
    // The order matters as well as the captions, since other tests choose by index: 0 is the page
    // width and 8 is 150%.
    QStringList zooms;
    for (int i = 0; i < window.AdrockComboBox1->count(); ++i)
        zooms << window.AdrockComboBox1->itemText(i);
    QCOMPARE(zooms, (QStringList{"Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%", "50%",
                                 "75%", "100%", "150%"}));
    // Each caption whole in the list's field, whatever font stands in for the designed one.
    QComboBox *zoom = window.AdrockComboBox1;
    QStyleOptionComboBox option;
    option.initFrom(zoom);
    // The style works out the part of the box left for text, without the arrow and the frame; the
    // width of the whole box would be too generous a limit.
    const QRect field = zoom->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, zoom);
    for (const QString &caption : zooms)
        QVERIFY2(zoom->fontMetrics().horizontalAdvance(caption) <= field.width(), qPrintable(caption));
    QVERIFY(window.Panel3->rect().contains(zoom->geometry()));
    QCOMPARE(window.Label2->text(), QStringLiteral("Paginação"));
    QCOMPARE(window.Label3->text(), QStringLiteral("Zoom"));
    QCOMPARE(window.ToolBar1->height(), 55);
    QCOMPARE(window.Panel1->height(), 15);

    // Everything above was read from a window not yet shown, so the status was still "...".
    // Showing it moves the focus to the page box, which generates the report and fills in the
    // status.
    window.ppViewer1->setReport(&report);
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus arrives through the event loop, so the check is repeated until it holds.
    QTRY_COMPARE(QApplication::focusWidget(), window.NumEdit1); // first in tab order
    QCOMPARE(window.L_Status->text(), QStringLiteral("Página 1 de 5"));

    // The page: page colour inside, button-shadow colour around it.
    const QImage view = window.ppViewer1->viewport()->grab().toImage();
    // zoomList() shows 60 pixels around the page at page width, about 30 on each side. So the
    // point (5, 5) lies in the surround and (35, 35) just inside the page.
    QCOMPARE(view.pixelColor(5, 5).rgb(), window.ppViewer1->palette().color(QPalette::Dark).rgb());
    QCOMPARE(view.pixelColor(35, 35).rgb(), window.ppViewer1->palette().color(QPalette::Base).rgb());
    // save() returns false when the file cannot be written, which fails the test, so /tmp has to
    // exist and be writable.
    QVERIFY(window.grab().save(QStringLiteral("/tmp/r11-forms-preview.png")));
}

void tst_Preview7::generatesOnceOnTheFirstFocus()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.report.generations, 1);
    QVERIFY(p.window.Executed);
    QCOMPARE(p.focus(), p.window.NumEdit1);
    QCOMPARE(p.page(), 1);

    // The page box is entered again twice, by Shift+Tab and by Ctrl+G. Neither may generate the
    // report a second time, which the count of 1 further down confirms.
    p.key(Qt::Key_Tab);
    QCOMPARE(p.focus(), p.window.AdrockComboBox1);
    p.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(p.focus(), p.window.NumEdit1);
    // Ctrl+Z goes to the zoom list and Ctrl+G to the page box, wherever the focus is between the
    // two.
    p.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(p.focus(), p.window.AdrockComboBox1);
    p.key(Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(p.focus(), p.window.NumEdit1);
    QCOMPARE(p.report.generations, 1);
    QCOMPARE(p.feedback.messages, QStringList());
}

void tst_Preview7::failedGenerationIsTriedAgain()
{
    Preview p(1);
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.report.generations, 1);
    // The error ends up as a message to the user and the window stays open, with Executed still
    // false so that the next focus tries again.
    QCOMPARE(p.feedback.messages, QStringList{QStringLiteral("Falha ao gerar o relatório de teste")});
    QVERIFY(!p.window.Executed);
    QCOMPARE(p.page(), 0);
    QVERIFY(p.window.isVisible());

    // Leaving the box and coming back gives it the focus a second time. The one planned failure is
    // used up, so this attempt succeeds and page 1 appears.
    p.key(Qt::Key_Tab);
    p.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(p.report.generations, 2);
    QVERIFY(p.window.Executed);
    QCOMPARE(p.page(), 1);
    QCOMPARE(p.window.NumEdit1->Value(), 1.0);
}

void tst_Preview7::pageBoxGoesToTheTypedPage_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // True when the focus remains in the page box after the key: Enter confirms in place, while
    // Tab confirms by leaving.
    QTest::addColumn<bool>("staysInBox");
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Tab out of the box") << int(Qt::Key_Tab) << 0 << false;
}

void tst_Preview7::pageBoxGoesToTheTypedPage()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, staysInBox);
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.focus(), p.window.NumEdit1);
    // The content is selected on entry, so the 3 typed next replaces the 1; otherwise the box
    // would hold two digits.
    QCOMPARE(p.window.NumEdit1->selectedText(), QStringLiteral("1"));

    p.key(Qt::Key_3);
    QCOMPARE(p.window.NumEdit1->text(), QStringLiteral("3"));
    // Typing alone does not turn the page; only confirming the number does.
    QCOMPARE(p.page(), 1);
    p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(p.page(), 3);
    QCOMPARE(p.window.NumEdit1->Value(), 3.0);
    QCOMPARE(p.focus() == p.window.NumEdit1, staysInBox);
    QCOMPARE(p.feedback.beeps, 0);

    // Beyond the last page the viewer stays on the last, and the box follows it.
    if (staysInBox) {
        // The box selects its text again after Enter, so these digits replace the 3 and do not
        // extend it. 123 is beyond the five pages, so both viewer and box end at 5.
        QTest::keyClicks(p.window.NumEdit1, QStringLiteral("123"));
        QCOMPARE(p.window.NumEdit1->text(), QStringLiteral("123")); // three digits fit the box
        p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(p.page(), 5);
        QCOMPARE(p.window.NumEdit1->text(), QStringLiteral("5"));
    }
}

void tst_Preview7::fractionIsNotAPageNumber()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.focus(), p.window.NumEdit1);
    // Going to page 2 first makes the later check meaningful: a rejected entry must leave the
    // viewer there, and not on the page it started with.
    p.key(Qt::Key_2);
    p.key(Qt::Key_Return);
    QCOMPARE(p.page(), 2);

    // The box has no decimals, so the fraction is put in by pasting. The comma is the decimal
    // separator set in initTestCase().
    QApplication::clipboard()->setText(QStringLiteral("4,5"));
    p.window.NumEdit1->selectAll();
    p.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(p.window.NumEdit1->text(), QStringLiteral("4,5"));
    p.key(Qt::Key_Return);
    // The text is refused as a whole, not rounded to 4 or 5: one message, the same page, and a
    // window that stays open.
    QCOMPARE(p.feedback.messages, QStringList{QStringLiteral("'4,5' is not a valid integer value")});
    QCOMPARE(p.page(), 2);
    QVERIFY(p.window.isVisible());
}

void tst_Preview7::pagingButtons()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    // Each row depends on the one before it, starting from page 1: last gives 5, previous 4, first
    // 1, next 2, previous 1. The final previous is pressed on page 1 and must change nothing.
    const struct {
        QToolButton *button;
        int page;
    } steps[] = {{p.window.SpeedButton6, 5}, {p.window.SpeedButton4, 4}, {p.window.SpeedButton3, 1},
                 {p.window.SpeedButton5, 2}, {p.window.SpeedButton4, 1}, {p.window.SpeedButton4, 1}};
    for (const auto &step : steps) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        QCOMPARE(p.page(), step.page);
        QCOMPARE(p.window.NumEdit1->Value(), double(step.page));
        QCOMPARE(p.focus(), p.window.NumEdit1); // speed buttons take no focus
    }
}

void tst_Preview7::pageUpAndDownCrossPagesAtTheEnds()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    p.window.AdrockComboBox1->setCurrentIndex(8); // 150%: a page several views tall
    // Choosing a zoom from code leaves the focus in the page box, so the page keys below are sent
    // to that box and have to reach the viewer from there.
    QCOMPARE(p.focus(), p.window.NumEdit1);
    p.key(Qt::Key_2);
    p.key(Qt::Key_Return);
    QCOMPARE(p.page(), 2);
    // Read after the zoom is set and on page 2, as the range of the scroll bar depends on the size
    // of the page in the view.
    const int bottom = p.vertical()->maximum();
    // A page key moves ten single steps. The check on the next line makes sure that the page
    // leaves room for such a jump, so that the bottom does not cut it short.
    const int tenSteps = 10 * p.vertical()->singleStep();
    QVERIFY2(bottom > 3 * tenSteps, "the page must be several views tall");

    // In the middle of a page: ten steps, same page.
    p.vertical()->setValue(100);
    p.key(Qt::Key_PageDown);
    QCOMPARE(p.page(), 2);
    QCOMPARE(p.vertical()->value(), 100 + tenSteps);
    p.key(Qt::Key_PageUp);
    QCOMPARE(p.vertical()->value(), 100);

    // Near the bottom it stops at the bottom; at the bottom it goes on to the next page's top.
    p.vertical()->setValue(bottom - 5);
    // Only 5 pixels are left, less than ten steps, so this press is cut off at the bottom and
    // stays on page 2. The next one starts at the bottom and turns the page.
    p.key(Qt::Key_PageDown);
    QCOMPARE(p.page(), 2);
    QCOMPARE(p.vertical()->value(), bottom);
    p.key(Qt::Key_PageDown);
    QCOMPARE(p.page(), 3);
    QCOMPARE(p.vertical()->value(), 0);
    QCOMPARE(p.window.NumEdit1->Value(), 3.0);

    // At the top it goes back to the previous page's bottom.
    p.key(Qt::Key_PageUp);
    // Going back lands at the bottom and not at the top, so reading continues where the page was
    // left.
    QCOMPARE(p.page(), 2);
    QCOMPARE(p.vertical()->value(), bottom);
}

void tst_Preview7::homeAndEnd_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The rows expect these results from page 3, where homeAndEnd() starts.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("position"); // top or bottom
    QTest::newRow("Ctrl+Home: first page") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 1 << "top";
    // Ctrl alone crosses pages. With Shift or Alt added, the key acts as it does without Ctrl and
    // stays on page 3.
    QTest::newRow("Ctrl+Shift+Home: top of this page") << int(Qt::Key_Home) << int(Qt::ControlModifier | Qt::ShiftModifier) << 3 << "top";
    QTest::newRow("Ctrl+Alt+Home: top of this page") << int(Qt::Key_Home) << int(Qt::ControlModifier | Qt::AltModifier) << 3 << "top";
    QTest::newRow("Home: top of this page") << int(Qt::Key_Home) << 0 << 3 << "top";
    // The jump to the last page shows its top, while End without Ctrl goes to the bottom of the
    // current page.
    QTest::newRow("Ctrl+End: last page") << int(Qt::Key_End) << int(Qt::ControlModifier) << 5 << "top";
    QTest::newRow("Ctrl+Shift+End: bottom of this page") << int(Qt::Key_End) << int(Qt::ControlModifier | Qt::ShiftModifier) << 3 << "bottom";
    QTest::newRow("End: bottom of this page") << int(Qt::Key_End) << 0 << 3 << "bottom";
}

void tst_Preview7::homeAndEnd()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, page);
    QFETCH(QString, position);
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    p.key(Qt::Key_3);
    p.key(Qt::Key_Return);
    // Starting on page 3 and away from its top means that neither the page nor the position can
    // match the "top" rows unless the key did something.
    p.vertical()->setValue(200);

    p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(p.page(), page);
    // Any position other than "top" is taken as the bottom, which is the maximum of the scroll bar
    // on the page reached.
    QCOMPARE(p.vertical()->value(), position == QLatin1String("top") ? 0 : p.vertical()->maximum());
    QCOMPARE(p.window.NumEdit1->Value(), double(page));
}

void tst_Preview7::arrowsScrollOneStep()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    // At 150% the page is wider than the view, so the horizontal bar has a range to move in; the
    // next line checks that.
    p.window.ppViewer1->setZoomPercentage(150);
    QVERIFY(p.horizontal()->maximum() > 0);
    // Both bars start at 50, which leaves room for a step back as well as forward.
    p.vertical()->setValue(50);
    p.horizontal()->setValue(50);
    const int vStep = p.vertical()->singleStep();
    const int hStep = p.horizontal()->singleStep();

    p.key(Qt::Key_Down);
    QCOMPARE(p.vertical()->value(), 50 + vStep);
    // The first Up undoes the Down and the second goes one step further: 50 + step, 50, 50 - step.
    // Left does the same below.
    p.key(Qt::Key_Up);
    p.key(Qt::Key_Up);
    QCOMPARE(p.vertical()->value(), 50 - vStep);
    p.key(Qt::Key_Right);
    QCOMPARE(p.horizontal()->value(), 50 + hStep);
    p.key(Qt::Key_Left);
    p.key(Qt::Key_Left);
    QCOMPARE(p.horizontal()->value(), 50 - hStep);
    QCOMPARE(p.page(), 1);
}

void tst_Preview7::zoomList()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    ReportViewer *viewer = p.window.ppViewer1;
    QComboBox *zoom = p.window.AdrockComboBox1;
    QCOMPARE(zoom->currentIndex(), 0);
    QCOMPARE(viewer->zoomSetting(), ReportViewer::ZoomSetting::PageWidth);
    // Page width: the page and its space fill the view's width.
    QCOMPARE(qRound(210 * viewer->pixelsPerMm()) + 60, viewer->viewport()->width());

    // Each choice by keyboard: Ctrl+Z to the list, Down to the next item.
    QList<double> scales;
    QList<int> percents;
    // The list starts at entry 0, so each Down reaches the entry with the loop's index. Every
    // choice sends the focus back to the page box, hence Ctrl+Z in each round.
    for (int index = 1; index < zoom->count(); ++index) {
        p.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.focus(), zoom);
        p.key(Qt::Key_Down);
        QCOMPARE(zoom->currentIndex(), index);
        QCOMPARE(p.focus(), p.window.NumEdit1);
        // The loop starts at 1, so position n here belongs to list entry n + 1: 0 is the whole
        // page, 1 the normal size, 6 the 100% entry. The percentage of the whole page depends on
        // the window, so the comparison below leaves it out.
        scales << viewer->pixelsPerMm();
        percents << viewer->ZoomPercentage();
    }
    // Página Inteira, Tamanho Normal, 10%, 25%, 50%, 75%, 100%, 150%
    QCOMPARE(percents.mid(1), (QList<int>{100, 10, 25, 50, 75, 100, 150}));
    QCOMPARE(scales.at(1), scales.at(6)); // Tamanho Normal is 100%
    // At 100% a millimetre on paper is a millimetre at the logical resolution: 96 dots per inch
    // give 96 / 25.4, about 3.78 pixels.
    QCOMPARE(scales.at(6), viewer->logicalDpiX() / 25.4);
    // The height of 297 mm and the space around it must fit the view as it is without scroll bars.
    QVERIFY(qRound(297 * scales.at(0)) + 60 <= viewer->maximumViewportSize().height());
    // Zooming redraws the pages already generated, and the focus returning to the page box eight
    // times starts nothing new.
    QCOMPARE(p.report.generations, 1);
}

void tst_Preview7::printsThroughThePrintFlow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
    int dialogs = 0;
    bool answer = false;
    // Takes the place of the print dialog and returns its result: true prints, false cancels. It
    // refers to the local variables, so changing answer later changes the next reply.
    r11::forms::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        ++dialogs;
        printer.setOutputFileName(pdf);
        return answer;
    });
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    // Page 4 is neither the first nor the last, so the check at the end shows that printing left
    // the viewer's page alone.
    p.key(Qt::Key_4);
    p.key(Qt::Key_Return);

    p.key(Qt::Key_P, Qt::ControlModifier); // cancelled
    QCOMPARE(dialogs, 1);
    QCOMPARE(p.report.generations, 1);
    QVERIFY(!QFile::exists(pdf));

    answer = true;
    QTest::mouseClick(p.window.B_Imprime, Qt::LeftButton);
    QCOMPARE(dialogs, 2);
    // Printing generates the report again for the printer, and the type of device is set back to
    // the screen afterwards.
    QCOMPARE(p.report.devices, (QStringList{"Screen", "Printer"}));
    QCOMPARE(p.report.deviceType, QStringLiteral("Screen"));
    // The line break in the pattern ends the number, so 50 pages would not pass for 5.
    QVERIFY(r11::test::popplerOutput("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+5\\n")));
    QCOMPARE(p.page(), 4);
    // The handler refers to variables of this function and must not outlast them.
    r11::forms::setPrintDialogHandler({});
}

void tst_Preview7::executeIsModalAndEscapeCloses()
{
    UserFeedback feedback;
    TestReport report(3);
    TCF_Preview7 window;
    bool checked = false;
    // Execute() does not return until the window closes, so the checks run from a timer that fires
    // inside its event loop.
    QTimer::singleShot(0, &window, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(report.generations, 1);
        // A failed check in the lambda only leaves the lambda. This flag tells the test that the
        // waits before it succeeded.
        checked = true;
        QVERIFY(window.isModal());
        QVERIFY(window.windowState() & Qt::WindowMaximized);
        QCOMPARE(QApplication::focusWidget(), window.NumEdit1);
        QTest::keyClick(window.NumEdit1, Qt::Key_Escape);
    });
    // Ends the modal loop after 20 seconds if Escape did not. With the window as context, the
    // pending call is dropped when the window is destroyed.
    QTimer::singleShot(20000, &window, &QDialog::reject); // never hang the suite
    window.Execute(report);
    QVERIFY(checked);
    QVERIFY(!window.isVisible());
    QCOMPARE(report.generations, 1);
    // The report belongs to the caller, so the viewer gives up its pointer when Execute() ends.
    QCOMPARE(window.ppViewer1->report(), nullptr);
}

QTEST_MAIN(tst_Preview7)
#include "tst_preview7.moc"

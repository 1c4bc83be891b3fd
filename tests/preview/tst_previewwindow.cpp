// The preview window with a real viewer over a small report: generation on the
// page box's first focus (once, again after a failure), the page box going to
// the typed page, the page keys moving through pages at the scroll ends, the
// zoom list, printing, and closing.
#include "base/formatsettings.h"
#include "preview/previewwindow.h"
#include "preview/printflow.h"
#include "preview/reportviewer.h"
#include "support/testsupport.h"
#include "widgets/numericedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPrinter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using r11::preview::PreviewWindow;
using r11::preview::ReportViewer;
using r11::test::control;
using r11::test::TestReport;
using r11::test::UserFeedback;
using r11::widgets::NumericEdit;

namespace {

// The window's controls, found by their object names.
struct Controls {
    // Each pointer is looked up once and points into the window, so a Controls object must not
    // outlive the window it was made from.
    explicit Controls(const PreviewWindow &window)
        : viewer(control<ReportViewer>(window, "viewer")), pageBox(control<NumericEdit>(window, "pageBox")),
          zoomBox(control<QComboBox>(window, "zoomBox")), statusLabel(control<QLabel>(window, "statusLabel")),
          firstPageButton(control<QToolButton>(window, "firstPageButton")),
          priorPageButton(control<QToolButton>(window, "priorPageButton")),
          nextPageButton(control<QToolButton>(window, "nextPageButton")),
          lastPageButton(control<QToolButton>(window, "lastPageButton")),
          printButton(control<QToolButton>(window, "printButton"))
    {
    }
    ReportViewer *viewer;
    NumericEdit *pageBox;
    QComboBox *zoomBox;
    QLabel *statusLabel;
    QToolButton *firstPageButton;
    QToolButton *priorPageButton;
    QToolButton *nextPageButton;
    QToolButton *lastPageButton;
    QToolButton *printButton;
};

// A preview shown over a report of five pages, as showReport does but without its
// modal loop, so that the test drives it from outside.
struct Preview {
    // The window generates the report when the page box first gets the focus, so the number of
    // failures and the report itself must be in place before showMaximized(). With failures = 1
    // the first generation fails and the second succeeds.
    explicit Preview(int failures = 0)
    {
        report.failuresLeft = failures;
        ui.viewer->setReport(&report);
        window.showMaximized();
    }
    QWidget *focus() const { return QApplication::focusWidget(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to whichever widget has the focus, as a real one would, so a test also
        // notices focus that ended up elsewhere. The window takes it when nothing has the focus.
        QTest::keyClick(focus() ? focus() : &window, key, modifiers);
    }
    int page() const { return ui.viewer->currentPageNumber(); }
    QScrollBar *vertical() const { return ui.viewer->verticalScrollBar(); }
    QScrollBar *horizontal() const { return ui.viewer->horizontalScrollBar(); }

    // The order of these members matters: ui is built from window and must come after it, and
    // since members are destroyed in reverse, the window with its viewer goes before the report
    // that the viewer points to.
    UserFeedback feedback;
    TestReport report {5};
    PreviewWindow window;
    Controls ui {window};
};

} // namespace

// Tests that build a Preview first wait for a sign that the page box has had its focus, since
// generation starts there and not in the constructor. They then send keys and clicks and compare
// the viewer's page with the page box and the scroll bars. windowLayout() and
// executeIsModalAndEscapeCloses() build the window themselves, one to see it before it is shown,
// the other to go through showReport().
class tst_PreviewWindow : public QObject {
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

// fractionIsNotAPageNumber() pastes "4,5", which is a fraction only with the comma as decimal
// separator. The settings are global to the program, so setting them once serves all the tests.
void tst_PreviewWindow::initTestCase()
{
    r11::formatSettings().decimalSeparator = QLatin1Char(',');
    r11::formatSettings().thousandSeparator = QLatin1Char('.');
}

// The first half looks at the window before it is shown and before it has a report, hence the
// "..." in the status line; the second half shows it and checks what the first focus changes.
void tst_PreviewWindow::windowLayout()
{
    UserFeedback feedback;
    TestReport report(5);
    PreviewWindow window;
    const Controls ui(window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Visualização"));
    QCOMPARE(ui.statusLabel->text(), QStringLiteral("..."));
    QCOMPARE(ui.pageBox->size(), QSize(34, 24));
    QCOMPARE(int(ui.pageBox->decimals()), 0);
    QCOMPARE(ui.pageBox->valueAlignment(), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(ui.pageBox->font().pixelSize(), 13);
    QVERIFY(ui.pageBox->font().bold());
    QCOMPARE(ui.pageBox->toolTip(), QStringLiteral("Ir para a página ..."));
    QCOMPARE(ui.pageBox->value(), 1.0);
    const QStringList hints {ui.firstPageButton->toolTip(), ui.priorPageButton->toolTip(), ui.nextPageButton->toolTip(),
        ui.lastPageButton->toolTip()};
    QCOMPARE(hints, (QStringList {"Primeira página", "Página anterior", "Próxima página", "Última página"}));
    QStringList zooms;
    for (int i = 0; i < ui.zoomBox->count(); ++i)
        zooms << ui.zoomBox->itemText(i);
    QCOMPARE(zooms,
        (QStringList {
            "Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%", "50%", "75%", "100%", "150%"}));
    // Each caption whole in the list's field, whatever font stands in for the designed one.
    QComboBox *zoom = ui.zoomBox;
    QStyleOptionComboBox option;
    option.initFrom(zoom);
    const QRect field = zoom->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, zoom);
    for (const QString &caption : zooms)
        QVERIFY2(zoom->fontMetrics().horizontalAdvance(caption) <= field.width(), qPrintable(caption));
    QVERIFY(control<QFrame>(window, "zoomGroup")->rect().contains(zoom->geometry()));
    QCOMPARE(control<QLabel>(window, "pagingTitle")->text(), QStringLiteral("Paginação"));
    QCOMPARE(control<QLabel>(window, "zoomTitle")->text(), QStringLiteral("Zoom"));
    QCOMPARE(control<QWidget>(window, "toolBar")->height(), 55);
    QCOMPARE(control<QWidget>(window, "statusBar")->height(), 15);

    ui.viewer->setReport(&report);
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(QApplication::focusWidget(), ui.pageBox); // first in tab order
    QCOMPARE(ui.statusLabel->text(), QStringLiteral("Página 1 de 5"));

    // The page: page colour inside, button-shadow colour around it.
    const QImage view = ui.viewer->viewport()->grab().toImage();
    // Pixel 5,5 lies in the space around the page and 35,35 inside it: zoomList() counts 60 pixels
    // for the space on both sides together, so 30 on each if the page is centred.
    QCOMPARE(view.pixelColor(5, 5).rgb(), ui.viewer->palette().color(QPalette::Dark).rgb());
    QCOMPARE(view.pixelColor(35, 35).rgb(), ui.viewer->palette().color(QPalette::Base).rgb());
    QVERIFY(window.grab().save(r11::test::screenshotPath(QStringLiteral("previewwindow.png"))));
}

// Generation hangs on the page box's focus, so the test takes the focus away twice and brings it
// back twice, by Shift+Tab and by Ctrl+G. The count must still be 1 at the end.
void tst_PreviewWindow::generatesOnceOnTheFirstFocus()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.report.generations, 1);
    QVERIFY(p.window.pagesGenerated());
    QCOMPARE(p.focus(), p.ui.pageBox);
    QCOMPARE(p.page(), 1);

    p.key(Qt::Key_Tab);
    QCOMPARE(p.focus(), p.ui.zoomBox);
    p.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(p.focus(), p.ui.pageBox);
    p.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(p.focus(), p.ui.zoomBox);
    p.key(Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(p.focus(), p.ui.pageBox);
    QCOMPARE(p.report.generations, 1);
    QCOMPARE(p.feedback.messages, QStringList());
}

// The report counts attempts, not successes: generations is 1 after the failure and 2 after the
// retry. The error reaches the user as a message while the window stays open on page 0, meaning no
// page; leaving the page box and coming back is enough to try again.
void tst_PreviewWindow::failedGenerationIsTriedAgain()
{
    Preview p(1);
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.report.generations, 1);
    QCOMPARE(p.feedback.messages, QStringList {QStringLiteral("Falha ao gerar o relatório de teste")});
    QVERIFY(!p.window.pagesGenerated());
    QCOMPARE(p.page(), 0);
    QVERIFY(p.window.isVisible());

    p.key(Qt::Key_Tab);
    p.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(p.report.generations, 2);
    QVERIFY(p.window.pagesGenerated());
    QCOMPARE(p.page(), 1);
    QCOMPARE(p.ui.pageBox->value(), 1.0);
}

void tst_PreviewWindow::pageBoxGoesToTheTypedPage_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("staysInBox");
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Tab out of the box") << int(Qt::Key_Tab) << 0 << false;
}

void tst_PreviewWindow::pageBoxGoesToTheTypedPage()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, staysInBox);
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.focus(), p.ui.pageBox);
    // The focus selects the 1 in the box, so the 3 typed next replaces it; without the selection
    // the text would become 13 or 31.
    QCOMPARE(p.ui.pageBox->selectedText(), QStringLiteral("1"));

    p.key(Qt::Key_3);
    QCOMPARE(p.ui.pageBox->text(), QStringLiteral("3"));
    QCOMPARE(p.page(), 1);
    p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(p.page(), 3);
    QCOMPARE(p.ui.pageBox->value(), 3.0);
    QCOMPARE(p.focus() == p.ui.pageBox, staysInBox);
    QCOMPARE(p.feedback.beeps, 0);

    // Beyond the last page the viewer stays on the last, and the box follows it.
    if (staysInBox) {
        // Typed straight after Enter with nothing selected by the test, so the text 123 also shows
        // that the earlier 3 was replaced. Page 123 of 5 then ends up as page 5.
        QTest::keyClicks(p.ui.pageBox, QStringLiteral("123"));
        QCOMPARE(p.ui.pageBox->text(), QStringLiteral("123")); // three digits fit the box
        p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(p.page(), 5);
        QCOMPARE(p.ui.pageBox->text(), QStringLiteral("5"));
    }
}

// A number that cannot be a page is reported and dropped. Page 2 is reached first so that staying
// put can be told from falling back to page 1.
void tst_PreviewWindow::fractionIsNotAPageNumber()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.focus(), p.ui.pageBox);
    p.key(Qt::Key_2);
    p.key(Qt::Key_Return);
    QCOMPARE(p.page(), 2);

    QApplication::clipboard()->setText(QStringLiteral("4,5"));
    p.ui.pageBox->selectAll();
    p.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(p.ui.pageBox->text(), QStringLiteral("4,5"));
    p.key(Qt::Key_Return);
    QCOMPARE(p.feedback.messages, QStringList {QStringLiteral("'4,5' is not a valid integer value")});
    QCOMPARE(p.page(), 2);
    QVERIFY(p.window.isVisible());
    // The box shows the page on show again, selected: the next number typed replaces it.
    QCOMPARE(p.ui.pageBox->text(), QStringLiteral("2"));
    QCOMPARE(p.ui.pageBox->selectedText(), QStringLiteral("2"));
    p.key(Qt::Key_3);
    p.key(Qt::Key_Return);
    QCOMPARE(p.page(), 3);
    QCOMPARE(p.feedback.messages.size(), 1);
    QCOMPARE(p.feedback.beeps, 0);
}

void tst_PreviewWindow::pagingButtons()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    // Each step starts from the page the one before it left: 1, then 5, 4, 1, 2, 1. The last step
    // presses the prior button on page 1 and must stay there.
    const struct {
        QToolButton *button;
        int page;
    } steps[] = {{p.ui.lastPageButton, 5}, {p.ui.priorPageButton, 4}, {p.ui.firstPageButton, 1},
        {p.ui.nextPageButton, 2}, {p.ui.priorPageButton, 1}, {p.ui.priorPageButton, 1}};
    for (const auto &step : steps) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        QCOMPARE(p.page(), step.page);
        QCOMPARE(p.ui.pageBox->value(), double(step.page));
        QCOMPARE(p.focus(), p.ui.pageBox); // speed buttons take no focus
    }
}

// Page Down and Page Up move ten single steps inside a page and turn the page only when the scroll
// bar already stands at the end. The last part starts on the page 3 that the part before it
// reached.
void tst_PreviewWindow::pageUpAndDownCrossPagesAtTheEnds()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    p.ui.zoomBox->setCurrentIndex(8); // 150%: a page several views tall
    // Choosing a zoom hands the focus back to the page box, so the 2 typed next lands there.
    QCOMPARE(p.focus(), p.ui.pageBox);
    p.key(Qt::Key_2);
    p.key(Qt::Key_Return);
    QCOMPARE(p.page(), 2);
    const int bottom = p.vertical()->maximum();
    const int tenSteps = 10 * p.vertical()->singleStep();
    // With less height, ten steps down from 100 could run into the bottom and come out short. With
    // a single step of 20, Page Down goes from 100 to 300.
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
    // Only 5 short of the end, the move is cut to those 5 and the page is not turned; it takes a
    // second Page Down to do that.
    p.key(Qt::Key_PageDown);
    QCOMPARE(p.page(), 2);
    QCOMPARE(p.vertical()->value(), bottom);
    p.key(Qt::Key_PageDown);
    QCOMPARE(p.page(), 3);
    QCOMPARE(p.vertical()->value(), 0);
    QCOMPARE(p.ui.pageBox->value(), 3.0);

    // At the top it goes back to the previous page's bottom.
    p.key(Qt::Key_PageUp);
    QCOMPARE(p.page(), 2);
    QCOMPARE(p.vertical()->value(), bottom);
}

// Every row starts on page 3, scrolled to 200. Only Ctrl by itself goes to the first or last page;
// with Shift or Alt added, the key acts as it does without Ctrl and stays on page 3. Ctrl+End
// shows the top of page 5, not its bottom.
void tst_PreviewWindow::homeAndEnd_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("position"); // top or bottom
    QTest::newRow("Ctrl+Home: first page") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 1 << "top";
    QTest::newRow("Ctrl+Shift+Home: top of this page")
        << int(Qt::Key_Home) << int(Qt::ControlModifier | Qt::ShiftModifier) << 3 << "top";
    QTest::newRow("Ctrl+Alt+Home: top of this page")
        << int(Qt::Key_Home) << int(Qt::ControlModifier | Qt::AltModifier) << 3 << "top";
    QTest::newRow("Home: top of this page") << int(Qt::Key_Home) << 0 << 3 << "top";
    QTest::newRow("Ctrl+End: last page") << int(Qt::Key_End) << int(Qt::ControlModifier) << 5 << "top";
    QTest::newRow("Ctrl+Shift+End: bottom of this page")
        << int(Qt::Key_End) << int(Qt::ControlModifier | Qt::ShiftModifier) << 3 << "bottom";
    QTest::newRow("End: bottom of this page") << int(Qt::Key_End) << 0 << 3 << "bottom";
}

void tst_PreviewWindow::homeAndEnd()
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
    // Away from the top, so that a key that does nothing cannot pass for one that goes to the top.
    p.vertical()->setValue(200);

    p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(p.page(), page);
    QCOMPARE(p.vertical()->value(), position == QLatin1String("top") ? 0 : p.vertical()->maximum());
    QCOMPARE(p.ui.pageBox->value(), double(page));
}

void tst_PreviewWindow::arrowsScrollOneStep()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    p.ui.viewer->setZoomPercentage(150);
    QVERIFY(p.horizontal()->maximum() > 0);
    p.vertical()->setValue(50);
    p.horizontal()->setValue(50);
    const int vStep = p.vertical()->singleStep();
    const int hStep = p.horizontal()->singleStep();

    p.key(Qt::Key_Down);
    QCOMPARE(p.vertical()->value(), 50 + vStep);
    // Two presses, one to undo the step down and one to go above the start: with a step of 20 the
    // bar goes 50, 70, 50, 30. Steps over 50 would be cut off at 0 and fail the comparison.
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

void tst_PreviewWindow::zoomList()
{
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    ReportViewer *viewer = p.ui.viewer;
    QComboBox *zoom = p.ui.zoomBox;
    QCOMPARE(zoom->currentIndex(), 0);
    QCOMPARE(viewer->zoomSetting(), ReportViewer::ZoomSetting::PageWidth);
    // Page width: the page and its space fill the view's width.
    QCOMPARE(qRound(210 * viewer->pixelsPerMm()) + 60, viewer->viewport()->width());

    // Each choice by keyboard: Ctrl+Z to the list, Down to the next item.
    QList<double> scales;
    QList<int> percents;
    for (int index = 1; index < zoom->count(); ++index) {
        p.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.focus(), zoom);
        p.key(Qt::Key_Down);
        QCOMPARE(zoom->currentIndex(), index);
        QCOMPARE(p.focus(), p.ui.pageBox);
        scales << viewer->pixelsPerMm();
        percents << viewer->zoomPercentage();
    }
    // Página Inteira, Tamanho Normal, 10%, 25%, 50%, 75%, 100%, 150%
    QCOMPARE(percents.mid(1), (QList<int> {100, 10, 25, 50, 75, 100, 150}));
    QCOMPARE(scales.at(1), scales.at(6)); // Tamanho Normal is 100%
    // At 100% a millimetre takes the screen's dots per inch over 25.4, about 3.78 pixels at 96
    // dpi.
    QCOMPARE(scales.at(6), viewer->logicalDpiX() / 25.4);
    QVERIFY(qRound(297 * scales.at(0)) + 60 <= viewer->maximumViewportSize().height());
    QCOMPARE(p.report.generations, 1);
}

// One handler serves both prints: it reads answer by reference, so the first call cancels and the
// second, after answer is set, goes ahead.
void tst_PreviewWindow::printsThroughThePrintFlow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
    int dialogs = 0;
    bool answer = false;
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        ++dialogs;
        printer.setOutputFileName(pdf);
        return answer;
    });
    Preview p;
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    p.key(Qt::Key_4);
    p.key(Qt::Key_Return);

    p.key(Qt::Key_P, Qt::ControlModifier); // cancelled
    QCOMPARE(dialogs, 1);
    QCOMPARE(p.report.generations, 1);
    QVERIFY(!QFile::exists(pdf));

    answer = true;
    QTest::mouseClick(p.ui.printButton, Qt::LeftButton);
    QCOMPARE(dialogs, 2);
    // The preview generated for the screen and the accepted print once more for the printer; the
    // cancelled one left no entry. The viewer must still be on page 4, though the pages were made
    // anew.
    QCOMPARE(p.report.devices, (QStringList {"Screen", "Printer"}));
    QCOMPARE(p.report.deviceType, QStringLiteral("Screen"));
    QVERIFY(r11::test::popplerOutput("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+5\\n")));
    QCOMPARE(p.page(), 4);
    r11::preview::setPrintDialogHandler({});
}

// showReport() blocks until the window closes, so the checks that need it open are queued
// beforehand and run inside its loop.
void tst_PreviewWindow::executeIsModalAndEscapeCloses()
{
    UserFeedback feedback;
    TestReport report(3);
    PreviewWindow window;
    const Controls ui(window);
    bool checked = false;
    QTimer::singleShot(0, &window, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(report.generations, 1);
        // Set only after both waits have passed. A failed check leaves just this lambda, so the
        // test looks at checked once showReport() is back.
        checked = true;
        QVERIFY(window.isModal());
        QVERIFY(window.windowState() & Qt::WindowMaximized);
        QCOMPARE(QApplication::focusWidget(), ui.pageBox);
        QTest::keyClick(ui.pageBox, Qt::Key_Escape);
    });
    QTimer::singleShot(20000, &window, &QDialog::reject); // never hang the suite
    window.showReport(report);
    QVERIFY(checked);
    QVERIFY(!window.isVisible());
    QCOMPARE(report.generations, 1);
    // The report belongs to the caller, so the viewer must have let go of it by now.
    QCOMPARE(ui.viewer->report(), nullptr);
}

QTEST_MAIN(tst_PreviewWindow)
#include "tst_previewwindow.moc"

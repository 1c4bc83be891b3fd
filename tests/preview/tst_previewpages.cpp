// The preview over reports of many pages: the page box takes the width of
// the last page number, so that typing it reaches that page and the number
// is drawn whole; the print dialog offers the report's pages as its range.
#include "base/formatsettings.h"
#include "preview/previewwindow.h"
#include "preview/reportviewer.h"
#include "support/testsupport.h"
#include "widgets/numericedit.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QPrintDialog>
#include <QSpinBox>
#include <QStyleOptionFrame>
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

// A preview shown over a report of that many pages, without showReport's modal loop.
struct Preview {
    explicit Preview(int pages) : report(pages)
    {
        viewer->setReport(&report);
        window.showMaximized();
    }
    QWidget *focus() const { return QApplication::focusWidget(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus() ? focus() : &window, key, modifiers);
    }
    int page() const { return viewer->currentPageNumber(); }

    UserFeedback feedback;
    TestReport report;
    PreviewWindow window;
    ReportViewer *viewer = control<ReportViewer>(window, "viewer");
    NumericEdit *pageBox = control<NumericEdit>(window, "pageBox");
    QComboBox *zoomBox = control<QComboBox>(window, "zoomBox");
};

// The columns of the box's contents that its text inks (darker than the
// base colour), looked for between the frame's top and bottom edges: the
// text is drawn whole when it keeps off both sides.
std::pair<int, int> inkedColumns(QWidget *box, const QRect &area)
{
    const QImage image = box->grab().toImage();
    const int base = qGray(box->palette().color(QPalette::Base).rgb());
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top() + 2; y <= area.bottom() - 2; ++y)
            if (qGray(image.pixel(x, y)) < base - 96) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

class tst_PreviewPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pageBoxReachesTheLastPage_data();
    void pageBoxReachesTheLastPage();
    void printDialogOffersThePagesShown();
};

void tst_PreviewPages::initTestCase()
{
    r11::formatSettings().decimalSeparator = QLatin1Char(',');
    r11::formatSettings().thousandSeparator = QLatin1Char('.');
}

void tst_PreviewPages::pageBoxReachesTheLastPage_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("9 pages") << 9;
    QTest::newRow("999 pages") << 999;
    QTest::newRow("1.028 pages") << 1028;
    QTest::newRow("12.345 pages") << 12345;
}

void tst_PreviewPages::pageBoxReachesTheLastPage()
{
    QFETCH(int, pages);
    Preview p(pages);
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    NumericEdit *box = p.pageBox;
    const QString last = QString::number(pages);

    QTest::keyClicks(box, last);
    QCOMPARE(box->text(), last); // every digit taken
    QCOMPARE(p.feedback.beeps, 0);
    p.key(Qt::Key_Return);
    QCOMPARE(p.page(), pages);
    QCOMPARE(box->value(), double(pages));

    // Drawn whole in the box's own font, with the focus and without it.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QRect area = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    box->end(false);
    const auto [focusedFirst, focusedLast] = inkedColumns(box, area);
    QVERIFY2(focusedFirst > area.left() && focusedLast < area.right(),
        qPrintable(QStringLiteral("%1: ink %2..%3 in %4..%5")
                       .arg(box->text())
                       .arg(focusedFirst)
                       .arg(focusedLast)
                       .arg(area.left())
                       .arg(area.right())));
    p.key(Qt::Key_Tab);
    QCOMPARE(p.focus(), p.zoomBox);
    const auto [paintedFirst, paintedLast] = inkedColumns(box, area);
    QVERIFY2(paintedFirst > area.left() && paintedLast < area.right(),
        qPrintable(QStringLiteral("%1: ink %2..%3 in %4..%5")
                       .arg(box->paintedText())
                       .arg(paintedFirst)
                       .arg(paintedLast)
                       .arg(area.left())
                       .arg(area.right())));
    QVERIFY(box->fontMetrics().horizontalAdvance(box->paintedText()) < area.width());

    // The controls after the box make room for it.
    const auto *pagingGroup = control<QFrame>(p.window, "pagingGroup");
    const auto *zoomGroup = control<QFrame>(p.window, "zoomGroup");
    QCOMPARE(control<QToolButton>(p.window, "nextPageButton")->x(), box->x() + box->width() + 1);
    QVERIFY(pagingGroup->rect().contains(control<QToolButton>(p.window, "lastPageButton")->geometry()));
    QVERIFY(zoomGroup->x() > pagingGroup->x() + pagingGroup->width());
    QVERIFY(control<QWidget>(p.window, "navigationArea")->rect().contains(zoomGroup->geometry()));
    if (pages == 1028)
        QVERIFY(control<QWidget>(p.window, "toolBar")
                    ->grab()
                    .save(r11::test::screenshotPath(QStringLiteral("pagebox-1028.png"))));
}

// The real dialog, opened from the preview: its range is the report's pages.
void tst_PreviewPages::printDialogOffersThePagesShown()
{
    Preview p(7);
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QTRY_COMPARE(p.page(), 1);
    int from = 0, to = 0, highest = 0;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        if (auto *first = dialog->findChild<QSpinBox *>(QStringLiteral("from")))
            from = first->value();
        if (auto *second = dialog->findChild<QSpinBox *>(QStringLiteral("to"))) {
            to = second->value();
            highest = second->maximum();
        }
        dialog->reject();
    });
    poll.start();
    p.key(Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(from, 1);
    QCOMPARE(to, 7);
    QCOMPARE(highest, 7);
    QCOMPARE(p.report.generations, 1); // cancelled: nothing generated for the printer
}

QTEST_MAIN(tst_PreviewPages)
#include "tst_previewpages.moc"

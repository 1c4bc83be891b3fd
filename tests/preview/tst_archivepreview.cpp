// A report archive reopened in the preview window, with no database: its
// pages shown from the first, paged, zoomed and printed again; a file the
// reader refuses opens no window.
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "preview/archivepreview.h"
#include "preview/previewwindow.h"
#include "preview/printflow.h"
#include "preview/reportviewer.h"
#include "support/testsupport.h"
#include "widgets/numericedit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using r11::preview::PreviewWindow;
using r11::preview::ReportViewer;
using r11::test::control;
using r11::test::popplerOutput;
using r11::test::TestReport;

// Each test calls previewArchive(), which does not return while its window is open, so a timer
// plays the user: on each tick it looks for a PreviewWindow as the active modal widget and works
// on it from inside that nested loop. What it sees goes into locals that are checked after the
// call, because a failing check inside the lambda would leave only the lambda. The first test
// takes a good archive through to a PDF; the second hands over a file with other contents and
// expects an ArchiveError, no window and no page count.
class tst_ArchivePreview : public QObject {
    Q_OBJECT
private slots:
    // The handler captures the test's locals by reference, so it must be gone before the next
    // test; QtTest runs cleanup() even after a test that failed.
    void cleanup() { r11::preview::setPrintDialogHandler({}); }
    void showsPagesZoomsAndPrintsAnArchive();
    void aRefusedArchiveOpensNoWindow();
};

void tst_ArchivePreview::showsPagesZoomsAndPrintsAnArchive()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ReportArchive.raf"));
    TestReport run(4);
    run.generate();
    r11::archive::writeArchive(run.pages(), QStringLiteral("Report"), path);

    const QString pdf = dir.filePath(QStringLiteral("again.pdf"));
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(pdf);
        return true;
    });
    int announced = -1;
    int firstPage = 0;
    int lastPage = 0;
    QString status;
    bool wholePage = false;
    bool done = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *window = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget());
        // Ticks before the pages are ready are skipped, and done lets the rest run only once,
        // though the timer goes on ticking.
        if (!window || done || !window->pagesGenerated())
            return;
        done = true;
        auto *viewer = control<ReportViewer>(*window, "viewer");
        auto *pageBox = control<QWidget>(*window, "pageBox");
        firstPage = viewer->currentPageNumber();
        status = control<QLabel>(*window, "statusLabel")->text();
        QTest::keyClick(pageBox, Qt::Key_End, Qt::ControlModifier);
        lastPage = viewer->currentPageNumber();
        control<QComboBox>(*window, "zoomBox")->setCurrentIndex(1);
        wholePage = viewer->zoomSetting() == ReportViewer::ZoomSetting::WholePage;
        control<QToolButton>(*window, "printButton")->click();
        // Escape closes the window, which ends the loop that previewArchive() is waiting in.
        QTest::keyClick(pageBox, Qt::Key_Escape);
    });
    poll.start();
    r11::preview::previewArchive(path, nullptr, [&](int pages) { announced = pages; });
    poll.stop();

    QVERIFY(done);
    QCOMPARE(announced, 4);
    QCOMPARE(firstPage, 1);
    QCOMPARE(status, QStringLiteral("Página 1 de 4"));
    QCOMPARE(lastPage, 4);
    QVERIFY(wholePage);
    QVERIFY(popplerOutput("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+4\\n")));
    const QString last = popplerOutput("pdftotext", {"-f", "4", "-l", "4", pdf, "-"});
    QVERIFY2(last.contains(QStringLiteral("Página de teste 4")), qPrintable(last));
}

void tst_ArchivePreview::aRefusedArchiveOpensNoWindow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("danificado.raf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 not an archive");
    file.close();
    bool sawWindow = false;
    bool announced = false;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *window = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget())) {
            // If a window does open, closing it lets previewArchive() return, and sawWindow then
            // fails the test instead of leaving it hanging.
            sawWindow = true;
            window->close();
        }
    });
    poll.start();
    try {
        r11::preview::previewArchive(path, nullptr, [&](int) { announced = true; });
        QFAIL("the archive was taken");
    } catch (const r11::archive::ArchiveError &e) {
        QCOMPARE(e.message(), QStringLiteral("O arquivo \"%1\" não é um arquivo de relatório (.raf).").arg(path));
    }
    poll.stop();
    QVERIFY(!sawWindow);
    // sawWindow covers only a modal window met on a tick; this also finds one left behind hidden
    // or not modal.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<PreviewWindow *>(widget));
    QVERIFY(!announced);
}

QTEST_MAIN(tst_ArchivePreview)
#include "tst_archivepreview.moc"

// Printing a report: the dialog first (cancel prints nothing and generates
// nothing), then the report generated for the printer and every page drawn;
// the file proposed for printing to a file is Report.pdf in the documents folder.
#include "forms/printflow.h"
#include "testsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using r11::test::popplerOutput;
using r11::test::TestReport;

class tst_PrintFlow : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test, also a failed one, so no handler is left with references to variables
    // of a finished test. With none set, printReport() opens the real dialog, which the last test
    // relies on.
    void cleanup() { r11::forms::setPrintDialogHandler({}); }
    void printsEveryPageToPdf();
    void cancelPrintsNothing();
    void pagesChosenInTheDialog();
    void generationFailureReachesTheCaller();
    void realDialogProposesReportPdfInDocuments();
};

void tst_PrintFlow::printsEveryPageToPdf()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    QString jobName;
    // Answers for the dialog: true accepts, false cancels. Reading the job name here shows that it
    // is set before the dialog would open.
    r11::forms::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        jobName = printer.docName();
        printer.setOutputFileName(pdf);
        return true;
    });
    TestReport report(3);
    QVERIFY(r11::forms::printReport(report));
    QCOMPARE(jobName, QStringLiteral("Report"));
    // Just one generation, for the printer; the type of device returns to the screen once the
    // printing is done.
    QCOMPARE(report.devices, QStringList{QStringLiteral("Printer")});
    QCOMPARE(report.deviceType, QStringLiteral("Screen"));

    const QString info = popplerOutput("pdfinfo", {pdf});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
    // A4 is 210 x 297 mm, or 595.28 x 841.89 points at 72 per inch. The pattern allows for the
    // height being rounded to 841 or 842.
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")), qPrintable(info));
    QVERIFY(!info.contains(QRegularExpression("Encrypted:\\s+yes")));
    // Limits the text to page 2 and writes it to standard output. Finding both its first and last
    // lines shows that the page was drawn whole, and the text of page 3 must not be on it.
    const QString second = popplerOutput("pdftotext", {"-f", "2", "-l", "2", pdf, "-"});
    QVERIFY2(second.contains(QStringLiteral("Página de teste 2")), qPrintable(second));
    QVERIFY(second.contains(QStringLiteral("Fim da página 2")));
    QVERIFY(!second.contains(QStringLiteral("Página de teste 3")));
}

void tst_PrintFlow::cancelPrintsNothing()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cancelled.pdf"));
    r11::forms::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        // The file is named although the answer is no, so that anything printed by mistake would
        // be found below.
        printer.setOutputFileName(pdf);
        return false;
    });
    TestReport report(2);
    QVERIFY(!r11::forms::printReport(report));
    QCOMPARE(report.generations, 0);
    QVERIFY(!QFile::exists(pdf));
}

void tst_PrintFlow::pagesChosenInTheDialog()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("range.pdf"));
    r11::forms::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(pdf);
        // The range includes both ends: pages 2 and 3 of four give a file of two pages, whose
        // first is page 2 of the report.
        printer.setFromTo(2, 3);
        return true;
    });
    TestReport report(4);
    QVERIFY(r11::forms::printReport(report));
    QVERIFY(popplerOutput("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+2\\n")));
    const QString first = popplerOutput("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
    QVERIFY2(first.contains(QStringLiteral("Página de teste 2")), qPrintable(first));
}

void tst_PrintFlow::generationFailureReachesTheCaller()
{
    QTemporaryDir dir;
    r11::forms::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(dir.filePath(QStringLiteral("failed.pdf")));
        return true;
    });
    TestReport report(2);
    report.failuresLeft = 1;
    // The error is passed on and not shown here. The type of device must still be set back, and no
    // file may be left behind.
    QVERIFY_THROWS_EXCEPTION(r11::Error, r11::forms::printReport(report));
    QCOMPARE(report.deviceType, QStringLiteral("Screen"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("failed.pdf"))));
}

void tst_PrintFlow::realDialogProposesReportPdfInDocuments()
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Report.pdf");
    QCOMPARE(r11::forms::defaultPrintFileName(), expected);

    QString proposed;
    bool sawDialog = false;
    QTimer poll;
    poll.setInterval(20);
    // printReport() blocks in the real dialog, so a timer looks for it every 20 ms from within the
    // dialog's own event loop.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        sawDialog = true;
        // Found by its object name inside Qt's dialog. If there is no such field, the proposed
        // name stays empty and the comparison below fails.
        if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
            proposed = field->text();
        // Cancelling lets printReport() return false, before any generation.
        dialog->reject();
    });
    poll.start();
    TestReport report(1);
    QVERIFY(!r11::forms::printReport(report));
    poll.stop();
    QVERIFY(sawDialog);
    QCOMPARE(proposed, expected);
    QCOMPARE(report.generations, 0);
}

QTEST_MAIN(tst_PrintFlow)
#include "tst_printflow.moc"

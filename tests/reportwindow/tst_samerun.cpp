// The report window's Visualiza and r11-report run the report through the one
// run object: for the same line, day, lots and chambers both print the same
// words at the same places, the legend included, and the spreadsheet the
// print dialog offers holds what r11-report --xlsx writes.
#include "base/formatsettings.h"
#include "data/dataset.h"
#include "pdf/pdfpagewriter.h"
#include "reportwindow/declassifiedcarcasseswindow.h"
#include "search/searchdialog.h"
#include "support/data_plantfixture.h"
#include "support/modalhelper.h"
#include "support/pdfwords.h"
#include "support/python.h"
#include "widgets/dateedit.h"
#include "widgets/messages.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>

using namespace r11;
using namespace r11::reports::test;

namespace {

// The path is put together at compile time from R11_BINARY_DIR, so the tool must already be built
// in that tree when the test runs; if it cannot start, waitForFinished returns false and the test
// fails there.
const QString kReportTool = QStringLiteral(R11_BINARY_DIR "/tools/r11-report/r11-report");
const QDate kDay(2024, 3, 1);

// Joins the cells of a record with '|' so that the caller can cut out the first one again with
// section() and still show the whole row when a check fails. A dataset without records gives an
// empty list.
QStringList legendRows(data::Dataset &legend)
{
    QStringList rows;
    for (int r = 0; r < legend.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < legend.columnCount(); ++c)
            cells << legend.valueAt(r, c).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Every sheet of a workbook as openpyxl reads it, a line per row; the moment
// of emission only as its type, for it differs from run to run.
QString workbookCells(const QString &fileName)
{
    // Python swaps the value of the 'Emissão' row for its type name, so a date and time comes out
    // as ('Emissão', 'datetime') and two runs a minute apart still compare equal.
    return r11::test::pythonOutput(
        QStringLiteral("import sys, openpyxl\n"
                       "for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:\n"
                       "    print(ws.title)\n"
                       "    for row in ws.values:\n"
                       "        if row[0] == 'Emissão': row = (row[0], type(row[1]).__name__)\n"
                       "        print(repr(row))\n"),
        {fileName});
}

} // namespace

class tst_SameRun : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;
    // Members are destroyed in reverse order, so the session is released before the temporary
    // directory that holds its database file.
    std::unique_ptr<session::SessionModule> sessionModule_;

private slots:
    void initTestCase()
    {
        r11::initFormatSettings(); // from the system's locale, as the plug-in and r11-report take them
        path_ = makePlantFixture(dir_, QStringLiteral("report_data"), {1, 2, 3});
        sessionModule_ = openSession(path_, 1);
        search::searchDialog = new search::SearchDialog(&sessionModule_->connection);
        // No message box is expected, so one that comes up fails the test with its text. QFAIL
        // leaves just the lambda; the test function itself runs on.
        widgets::setMessageHandler([](widgets::MessageKind, const QString &text) { QFAIL(qPrintable(text)); });
    }

    void cleanupTestCase()
    {
        widgets::setMessageHandler({});
        // The dialog was given a pointer to the session's connection, so it goes first, while
        // sessionModule_ is still alive.
        delete search::searchDialog;
        search::searchDialog = nullptr;
    }

    void windowAndToolPrintTheSamePages_data()
    {
        QTest::addColumn<QString>("lotLines");
        QTest::addColumn<QString>("chamberLines");
        QTest::addColumn<QString>("lotOption");
        QTest::addColumn<QString>("chamberOption");
        QTest::newRow("whole day") << ""
                                   << ""
                                   << ""
                                   << "";
        // The window takes a number per line and the tool a comma-separated list, so "12\n7" and
        // "12,7" stand for the same lots in the same order.
        QTest::newRow("two lots") << "12\n7"
                                  << ""
                                  << "12,7"
                                  << "";
        QTest::newRow("one chamber") << ""
                                     << "101"
                                     << ""
                                     << "101";
        QTest::newRow("lot and chambers") << "12"
                                          << "101\n102"
                                          << "12"
                                          << "101,102";
    }

    void windowAndToolPrintTheSamePages()
    {
        QFETCH(QString, lotLines);
        QFETCH(QString, chamberLines);
        QFETCH(QString, lotOption);
        QFETCH(QString, chamberOption);

        reportwindow::DeclassifiedCarcassesWindow window(sessionModule_->connection);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setLineValue(10);
        window.slaughterDateBox->setDate(kDay);
        window.lotBox->setPlainText(lotLines);
        window.chamberBox->setPlainText(chamberLines);
        bool previewSeen = false;
        // Set up before the click, so that it is in place when the preview comes up.
        onNextModal(
            [&](QWidget *preview) {
                // The preview is closed even if no pages came within ten seconds; previewSeen then
                // stays false and the wait after the click fails.
                previewSeen = QTest::qWaitFor([&] { return !window.run.report().pages().empty(); }, 10000);
                preview->close();
            },
            &window);
        QTest::mouseClick(window.previewButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return previewSeen; }, 20000));
        const QString windowPdf = dir_.filePath(QStringLiteral("window.pdf"));
        pdf::writePdf(window.run.report().pages(), windowPdf, window.run.report().printJobName);

        // The print dialog's Planilha... writes through the hook the window gives its report.
        const QString windowXlsx = dir_.filePath(QStringLiteral("window.xlsx"));
        QVERIFY(window.run.report().writeSpreadsheet);
        window.run.report().writeSpreadsheet(windowXlsx);

        const QString toolPdf = dir_.filePath(QStringLiteral("tool.pdf"));
        const QString toolXlsx = dir_.filePath(QStringLiteral("tool.xlsx"));
        QStringList args {"--server", "sqlite:" + path_, "--user", kUser, "--company", "1", "--line", "10", "--date",
            kDay.toString(QStringLiteral("dd/MM/yyyy")), "--pdf", toolPdf, "--xlsx", toolXlsx};
        // An option left off is the tool's counterpart of an empty box in the window, so the
        // "whole day" row passes neither.
        if (!lotOption.isEmpty())
            args << "--lots" << lotOption;
        if (!chamberOption.isEmpty())
            args << "--chambers" << chamberOption;
        QProcess tool;
        // setProcessEnvironment replaces what the tool would inherit, so the passwords are added
        // to a copy of the current environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
        tool.setProcessEnvironment(env);
        tool.start(kReportTool, args);
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        const QString windowCells = workbookCells(windowXlsx);
        // Two empty readings would compare equal, so the window's workbook must first show more
        // than ten lines and a real date.
        QVERIFY2(windowCells.count(QLatin1Char('\n')) > 10, qPrintable(windowCells));
        QVERIFY2(windowCells.contains(QStringLiteral("('Emissão', 'datetime')")), qPrintable(windowCells));
        QCOMPARE(workbookCells(toolXlsx), windowCells);

        const QStringList windowWords = pdfwords::placedWordsBesidesTheTime(windowPdf);
        // The same guard for the PDF: without a minimum of words, two blank prints would pass as
        // alike.
        QVERIFY(windowWords.size() > 20);
        QCOMPARE(pdfwords::placedWordsBesidesTheTime(toolPdf), windowWords);
        // The legend the window's run read back is the one printed.
        const QStringList legend = legendRows(window.run.data.legend);
        QVERIFY(!legend.isEmpty());
        // Joining the words with blanks lets a legend cell of several words be found, since the
        // PDF gives them one by one.
        const QString printed = windowWords.join(QLatin1Char(' '));
        for (const QString &row : legend)
            QVERIFY2(printed.contains(row.section(QLatin1Char('|'), 0, 0)), qPrintable(row));
    }
};

QTEST_MAIN(tst_SameRun)
#include "tst_samerun.moc"

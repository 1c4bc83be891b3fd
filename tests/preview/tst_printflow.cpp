// Printing a report: the dialog first (cancel prints nothing and generates
// nothing), then the report generated for the printer and every page drawn;
// the file proposed for printing to a file is Report.pdf in the documents folder;
// beside them the archive, ReportArchive.raf in the documents folder, and for
// a report that gives its rows, the spreadsheet, Planilha.xlsx there too.
#include "archive/archivereader.h"
#include "preview/printflow.h"
#include "spreadsheet/workbookwriter.h"
#include "support/python.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using r11::test::popplerOutput;
using r11::test::TestReport;

// The tests fall into two groups. Those that install a handler with setPrintDialogHandler() answer
// in place of the dialog and choose the output by the file name they set on the printer: a PDF or,
// for .raf, an archive. Those without a handler get Qt's real dialog and need a poll timer to work
// it from inside its modal loop. In both, printReport() blocks until it is done; the tests then
// read back what was written and ask the TestReport how often, and for which device, it was
// generated.
class tst_PrintFlow : public QObject {
    Q_OBJECT
private slots:
    // A handler left behind would hold references to a finished test's locals, and would keep the
    // next real-dialog test from ever seeing its dialog.
    void cleanup() { r11::preview::setPrintDialogHandler({}); }
    void printsEveryPageToPdf();
    void cancelPrintsNothing();
    void pagesChosenInTheDialog();
    void generationFailureReachesTheCaller();
    void aFailedPrintKeepsThePagesOnScreen();
    void realDialogProposesReportPdfInDocuments();
    void printsToAnArchive_data();
    void printsToAnArchive();
    void archiveFailureLeavesNoFile();
    void realDialogOffersTheArchive_data();
    void realDialogOffersTheArchive();
    void realDialogOffersTheSpreadsheet_data();
    void realDialogOffersTheSpreadsheet();
    void spreadsheetFailureReachesTheCaller();
    void landscapeChosenInTheRealDialogKeepsThePageWhole();
};

namespace {

// The titles of an archive's pages ("Página de teste 2"...).
QStringList titlesIn(const QString &archivePath)
{
    QStringList titles;
    // The titles come in the order of the archive's pages, so the list tells which pages were
    // written. Other text, such as "Fim da página 2", is passed over.
    for (const r11::banding::Page &page : r11::archive::readArchive(archivePath).pages)
        for (const r11::banding::Primitive &item : page.items)
            if (const auto *text = std::get_if<r11::banding::TextPrim>(&item))
                if (text->text.startsWith(QStringLiteral("Página de teste")))
                    titles << text->text;
    return titles;
}

// A documents folder of the test's own, named where the desktop's settings
// name it, for as long as it lives.
class DocumentsFolder {
public:
    // QStandardPaths on a Linux desktop takes the documents folder from user-dirs.dirs in the
    // folder named by XDG_CONFIG_HOME, so both are made here. The object must exist before a
    // default file name is asked for, and the documents folder itself is created too, since files
    // are to be written in it.
    DocumentsFolder()
    {
        path = home_.filePath(QStringLiteral("Documentos"));
        QDir().mkpath(path);
        QDir().mkpath(home_.filePath(QStringLiteral("config")));
        QFile dirs(home_.filePath(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(path).toUtf8());
        saved_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
    }
    // An empty saved value is taken as not set, so the variable is removed rather than left empty.
    // The temporary folder goes after this body has run, when the variable no longer points to it.
    ~DocumentsFolder()
    {
        if (saved_.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved_);
    }
    // Declared before home_ and so built before it; that is why the constructor fills it in its
    // body and not in an initializer.
    QString path;

private:
    QTemporaryDir home_;
    QByteArray saved_;
};

// The report's rows as the test report gives them: a row per page, its number
// and its title, written by the real workbook writer.
void writeTestRows(const QString &fileName, int pageCount)
{
    r11::spreadsheet::WorkbookRequest request;
    request.fileName = QFile::encodeName(fileName);
    // The scratch folder is the target's own folder, so a listing of that folder afterwards also
    // shows what a failed write left behind.
    request.scratchFolder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    request.sheetName = QStringLiteral("Teste");
    r11::spreadsheet::WorkbookWriter writer(request);
    r11::data::ColumnInfo number {QStringLiteral("PAGINA")};
    number.type = r11::data::FieldType::Int32;
    writer.begin({number, r11::data::ColumnInfo {QStringLiteral("TITULO")}});
    for (int page = 1; page <= pageCount; ++page)
        writer.addRow({page, QStringLiteral("Página de teste %1").arg(page)});
    writer.finish({});
}

// The first sheet's name and rows, as openpyxl reads them: "Teste|PAGINA,TITULO|1,Página de teste 1|...".
QString workbookText(const QString &fileName)
{
    // Cells are joined by commas and rows by bars, with end='' so that no line break spoils an
    // exact comparison.
    return r11::test::pythonOutput(
        QStringLiteral("import sys, openpyxl\n"
                       "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                       "print('|'.join([ws.title] + [','.join(str(v) for v in r) for r in ws.values]), end='')"),
        {fileName});
}

// The access keys (the letter after '&') of the dialog's buttons and labels.
QStringList accessKeys(QWidget *dialog)
{
    // Repeated keys are kept, in lower case, so that a caller can count how often a letter is
    // used: "P&lanilha..." adds l.
    QStringList keys;
    auto add = [&keys](const QString &text) {
        const QRegularExpression key(QStringLiteral("&([^&])"));
        for (const QRegularExpressionMatch &m : key.globalMatch(text))
            keys << m.captured(1).toLower();
    };
    // isVisibleTo() asks whether the widget shows whenever the dialog does; hidden ones are left
    // out, as their keys cannot clash.
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(dialog))
            add(button->text());
    // A label's access key works only through its buddy, so labels without one do not count.
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisibleTo(dialog) && label->buddy())
            add(label->text());
    for (const QGroupBox *box : dialog->findChildren<QGroupBox *>())
        if (box->isVisibleTo(dialog))
            add(box->title());
    return keys;
}

// Plays the user at Qt's real print dialog while it lives: clicks one of the
// buttons added to it, answers the file dialog that button opens (accepts
// what it proposes, or gives it up) and, when given up, cancels the print
// dialog it went back to. Notes what both dialogs showed.
class PrintDialogUser {
public:
    // Must be made before printReport(), which blocks: the timer started here then ticks inside
    // the dialogs' own loops and calls look(). The lambda needs no context object, as poll_ is a
    // member and ends with this object.
    PrintDialogUser(const QString &buttonName, bool acceptFile) : buttonName_(buttonName), acceptFile_(acceptFile)
    {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start();
    }

    // Filled in by look() and read after printReport() returns; an empty string means the step was
    // never reached.
    QString buttonText;
    QStringList keys; // of the print dialog, as accessKeys() reads them
    QString proposed; // the file dialog's proposed file
    QStringList filters;
    QString suffix;
    bool printDialogCancelled = false;

private:
    // Each tick looks at the active modal window and takes at most one step: note and click the
    // button in the print dialog, answer the file dialog, and, if the file was given up, cancel
    // the print dialog that comes back. The flags make each step happen once, since a dialog may
    // still be open on the next tick.
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            if (fileDialogAnswered_)
                return;
            fileDialogAnswered_ = true;
            proposed = files->selectedFiles().value(0);
            filters = files->nameFilters();
            suffix = files->defaultSuffix();
            // Answered from the event loop after look() has returned, and not at all if the dialog
            // is gone by then, as files is the context object.
            QTimer::singleShot(0, files, [files, accept = acceptFile_] {
                // QFileDialog::accept() is protected, so it is called by name through the
                // meta-object; reject() is public.
                if (accept)
                    QMetaObject::invokeMethod(files, "accept");
                else
                    files->reject();
            });
        } else if (auto *print = qobject_cast<QPrintDialog *>(modal)) {
            if (!clicked_) {
                clicked_ = true;
                auto *button = print->findChild<QPushButton *>(buttonName_);
                if (!button)
                    return; // buttonText stays empty: the caller's check fails
                buttonText = button->text();
                keys = accessKeys(print);
                // The click opens the file dialog and stays in its loop until it closes. Queued,
                // it lets look() return first; called directly, it would hold up this timer's own
                // slot while the file dialog waits for an answer.
                QTimer::singleShot(0, button, &QPushButton::click);
            } else if (fileDialogAnswered_ && !acceptFile_ && !printDialogCancelled) {
                // Giving up the file goes back to the print dialog, still open.
                printDialogCancelled = true;
                QTimer::singleShot(0, print, &QPrintDialog::reject);
            }
        }
    }

    QString buttonName_;
    bool acceptFile_;
    bool clicked_ = false;
    bool fileDialogAnswered_ = false;
    QTimer poll_;
};

} // namespace

void tst_PrintFlow::printsEveryPageToPdf()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    QString jobName;
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        // The job name must be set before the dialog comes up, so it is read here and not after
        // printing.
        jobName = printer.docName();
        printer.setOutputFileName(pdf);
        return true;
    });
    TestReport report(3);
    QVERIFY(r11::preview::printReport(report));
    QCOMPARE(jobName, QStringLiteral("Report"));
    QCOMPARE(report.devices, QStringList {QStringLiteral("Printer")});
    QCOMPARE(report.deviceType, QStringLiteral("Screen"));

    const QString info = popplerOutput("pdfinfo", {pdf});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
    // A4 is 210 x 297 mm, which at 72 points to 25.4 mm makes 595.28 x 841.89; the pattern takes
    // the height cut to 841 or rounded to 842.
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")),
        qPrintable(info));
    QVERIFY(!info.contains(QRegularExpression("Encrypted:\\s+yes")));
    const QString second = popplerOutput("pdftotext", {"-f", "2", "-l", "2", pdf, "-"});
    QVERIFY2(second.contains(QStringLiteral("Página de teste 2")), qPrintable(second));
    QVERIFY(second.contains(QStringLiteral("Fim da página 2")));
    QVERIFY(!second.contains(QStringLiteral("Página de teste 3")));
}

// The handler names a file and then refuses, so the test also shows that a name alone neither
// generates the report nor creates the file.
void tst_PrintFlow::cancelPrintsNothing()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cancelled.pdf"));
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(pdf);
        return false;
    });
    TestReport report(2);
    QVERIFY(!r11::preview::printReport(report));
    QCOMPARE(report.generations, 0);
    QVERIFY(!QFile::exists(pdf));
}

void tst_PrintFlow::pagesChosenInTheDialog()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("range.pdf"));
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(pdf);
        // Pages 2 to 3 of 4: the PDF has two pages, and its first is the report's page 2.
        printer.setFromTo(2, 3);
        return true;
    });
    TestReport report(4);
    QVERIFY(r11::preview::printReport(report));
    QVERIFY(popplerOutput("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+2\\n")));
    const QString first = popplerOutput("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
    QVERIFY2(first.contains(QStringLiteral("Página de teste 2")), qPrintable(first));
}

// The dialog is accepted and the generation then fails. The exception must pass through
// printReport(), with the device type put back on the way and no PDF left.
void tst_PrintFlow::generationFailureReachesTheCaller()
{
    QTemporaryDir dir;
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(dir.filePath(QStringLiteral("failed.pdf")));
        return true;
    });
    TestReport report(2);
    report.failuresLeft = 1;
    QVERIFY_THROWS_EXCEPTION(r11::Error, r11::preview::printReport(report));
    QCOMPARE(report.deviceType, QStringLiteral("Screen"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("failed.pdf"))));
}

// With page 2 of 3 on screen, a print that fails wiped them ("Nenhuma página").
void tst_PrintFlow::aFailedPrintKeepsThePagesOnScreen()
{
    QTemporaryDir dir;
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(dir.filePath(QStringLiteral("failed.pdf")));
        return true;
    });
    TestReport report(3);
    report.generate();
    // Set after generate(), so the pages for the screen are made and only the print's own
    // generation fails.
    report.failuresLeft = 1;
    QVERIFY_THROWS_EXCEPTION(r11::Error, r11::preview::printReport(report, nullptr, 3));
    QCOMPARE(report.pages().size(), size_t(3));
    QCOMPARE(report.pages()[1].number, 2);
}

// No handler is installed, so Qt's own dialog opens and the timer reads its file name field.
// Without such a field proposed stays empty and the comparison fails; the dialog is rejected
// either way, which lets printReport() return.
void tst_PrintFlow::realDialogProposesReportPdfInDocuments()
{
    const QString expected
        = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Report.pdf");
    QCOMPARE(r11::preview::defaultPrintFileName(), expected);

    QString proposed;
    bool sawDialog = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        sawDialog = true;
        if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
            proposed = field->text();
        dialog->reject();
    });
    poll.start();
    TestReport report(1);
    QVERIFY(!r11::preview::printReport(report));
    poll.stop();
    QVERIFY(sawDialog);
    QCOMPARE(proposed, expected);
    QCOMPARE(report.generations, 0);
}

// A from of 0 means that the handler sets no range. DIA.RAF shows that the ending picks the
// archive whatever its case and that the rest of the name plays no part.
void tst_PrintFlow::printsToAnArchive_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("every page") << "ReportArchive.raf" << 0 << 0
                                << QStringList {"Página de teste 1", "Página de teste 2", "Página de teste 3"};
    QTest::newRow("pages chosen in the dialog")
        << "ReportArchive.raf" << 2 << 3 << QStringList {"Página de teste 2", "Página de teste 3"};
    QTest::newRow("suffix in capitals") << "DIA.RAF" << 0 << 0
                                        << QStringList {"Página de teste 1", "Página de teste 2", "Página de teste 3"};
}

// The same call that prints a PDF writes an archive when the output file name ends in .raf. The
// range applies in the same way: 2 to 3 of 3 leaves the titles of pages 2 and 3.
void tst_PrintFlow::printsToAnArchive()
{
    QFETCH(QString, fileName);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, titles);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(path);
        if (from > 0)
            printer.setFromTo(from, to);
        return true;
    });
    TestReport report(3);
    QVERIFY(r11::preview::printReport(report));
    QCOMPARE(report.devices, QStringList {QStringLiteral("Printer")});
    QCOMPARE(report.deviceType, QStringLiteral("Screen"));
    QCOMPARE(titlesIn(path), titles);
    QCOMPARE(r11::archive::readArchive(path).title, QStringLiteral("Report"));
}

void tst_PrintFlow::archiveFailureLeavesNoFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ReportArchive.raf"));
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(path);
        return true;
    });
    TestReport report(2);
    report.failuresLeft = 1;
    QVERIFY_THROWS_EXCEPTION(r11::Error, r11::preview::printReport(report));
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The folder missing is never created. The one failure asked for was used up by the first
    // print, so this time the error comes from writing.
    const QString unwritable = dir.filePath(QStringLiteral("missing/ReportArchive.raf"));
    r11::preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(unwritable);
        return true;
    });
    QVERIFY_THROWS_EXCEPTION(r11::Error, r11::preview::printReport(report));
}

void tst_PrintFlow::realDialogOffersTheArchive_data()
{
    QTest::addColumn<bool>("acceptFile");
    QTest::newRow("archive as proposed") << true;
    QTest::newRow("file dialog given up, then print dialog cancelled") << false;
}

// The folder and the user must both be in place before printReport(). When the file is given up
// the print dialog comes back, and cancelling that makes printReport() return false with nothing
// generated.
void tst_PrintFlow::realDialogOffersTheArchive()
{
    QFETCH(bool, acceptFile);
    DocumentsFolder documents;
    const QString expected = documents.path + QStringLiteral("/ReportArchive.raf");
    QCOMPARE(r11::preview::defaultArchiveFileName(), expected);

    TestReport report(2);
    PrintDialogUser user(QStringLiteral("archiveButton"), acceptFile);
    const bool printed = r11::preview::printReport(report);
    const QString buttonText = user.buttonText;
    const QString proposed = user.proposed;
    const bool printDialogCancelled = user.printDialogCancelled;
    QCOMPARE(buttonText, QStringLiteral("&Arquivo de relatório..."));
    QCOMPARE(proposed, expected);
    QCOMPARE(printed, acceptFile);
    QCOMPARE(printDialogCancelled, !acceptFile);
    if (acceptFile) {
        QCOMPARE(titlesIn(expected), (QStringList {"Página de teste 1", "Página de teste 2"}));
    } else {
        QCOMPARE(report.generations, 0);
        QVERIFY(!QFile::exists(expected));
    }
}

void tst_PrintFlow::realDialogOffersTheSpreadsheet_data()
{
    QTest::addColumn<bool>("acceptFile");
    QTest::newRow("spreadsheet as proposed") << true;
    QTest::newRow("file dialog given up, then print dialog cancelled") << false;
}

// The print dialog's Planilha... button, clicked as a user does: Qt's own file
// dialog proposes Planilha.xlsx in the documents folder, for .xlsx files, and
// the report's rows are written there without a page generated or printed.
void tst_PrintFlow::realDialogOffersTheSpreadsheet()
{
    QFETCH(bool, acceptFile);
    DocumentsFolder documents;
    const QString expected = documents.path + QStringLiteral("/Planilha.xlsx");
    QCOMPARE(r11::preview::defaultSpreadsheetFileName(), expected);

    TestReport report(2);
    QStringList written;
    // Giving the report a writeSpreadsheet is what makes the dialog offer the button;
    // spreadsheetFailureReachesTheCaller() shows the dialog of a report without one. The list
    // notes each call, so the end can tell one call from none or two.
    report.writeSpreadsheet = [&](const QString &fileName) {
        written << fileName;
        writeTestRows(fileName, 2);
    };
    PrintDialogUser user(QStringLiteral("spreadsheetButton"), acceptFile);
    const bool printed = r11::preview::printReport(report);
    const QString buttonText = user.buttonText;
    const QStringList keys = user.keys;
    const QString proposed = user.proposed;
    const QStringList filters = user.filters;
    const QString suffix = user.suffix;
    const bool printDialogCancelled = user.printDialogCancelled;
    QCOMPARE(buttonText, QStringLiteral("P&lanilha..."));
    // Without this, a search that found only the two added buttons would let the uniqueness check
    // below pass for nothing.
    QVERIFY2(keys.size() > 4, qPrintable(keys.join(QLatin1Char(' ')))); // the dialog's own keys were seen
    // Each added button's access key is its own in the dialog.
    for (const QString &key : {QStringLiteral("l"), QStringLiteral("a")})
        QVERIFY2(keys.count(key) == 1, qPrintable(key + QStringLiteral(" in ") + keys.join(QLatin1Char(' '))));
    QCOMPARE(proposed, expected);
    QCOMPARE(filters, QStringList {QStringLiteral("Planilha (*.xlsx)")});
    QCOMPARE(suffix, QStringLiteral("xlsx"));
    QCOMPARE(printed, acceptFile);
    QCOMPARE(printDialogCancelled, !acceptFile);
    QCOMPARE(report.generations, 0);
    if (acceptFile) {
        QCOMPARE(written, QStringList {expected});
        QCOMPARE(workbookText(expected), QStringLiteral("Teste|PAGINA,TITULO|1,Página de teste 1|2,Página de teste 2"));
    } else {
        QVERIFY(written.isEmpty());
        QVERIFY(!QFile::exists(expected));
    }
}

void tst_PrintFlow::spreadsheetFailureReachesTheCaller()
{
    // A report without rows to give offers no spreadsheet.
    QStringList shown;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *print = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            // A plain TestReport has no writeSpreadsheet, so the button must be absent from the
            // dialog altogether.
            shown << (print->findChild<QPushButton *>(QStringLiteral("spreadsheetButton")) ? "planilha"
                                                                                           : "sem planilha");
            QTimer::singleShot(0, print, &QPrintDialog::reject);
        }
    });
    poll.start();
    TestReport plain(1);
    QVERIFY(!r11::preview::printReport(plain));
    poll.stop();
    QCOMPARE(shown, QStringList {QStringLiteral("sem planilha")});

    // A spreadsheet that cannot be written (its folder went away meanwhile)
    // fails the print with the writer's message; nothing is left behind.
    DocumentsFolder documents;
    // The folder removida is never made, so writing there fails whatever file the dialog proposed;
    // the callback ignores the name it is given.
    const QString gone = documents.path + QStringLiteral("/removida/Planilha.xlsx");
    TestReport report(1);
    report.writeSpreadsheet = [&](const QString &) { writeTestRows(gone, 1); };
    bool asked = false;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            QTimer::singleShot(0, files, [files] { QMetaObject::invokeMethod(files, "accept"); });
        } else if (auto *print = qobject_cast<QPrintDialog *>(modal); print && !asked) {
            asked = true;
            if (auto *button = print->findChild<QPushButton *>(QStringLiteral("spreadsheetButton")))
                QTimer::singleShot(0, button, &QPushButton::click);
            else
                QTimer::singleShot(0, print, &QPrintDialog::reject);
        }
    });
    poll.start();
    QString message;
    try {
        r11::preview::printReport(report);
    } catch (const r11::Error &e) {
        message = e.message();
    }
    poll.stop();
    QVERIFY2(message.startsWith(QStringLiteral("Não foi possível gravar a planilha")), qPrintable(message));
    QCOMPARE(QDir(documents.path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Print, Properties, Landscape, OK, Print to a PDF file: as a user does it.
// The report's A4 portrait page lands whole on the A4 landscape sheet.
void tst_PrintFlow::landscapeChosenInTheRealDialogKeepsThePageWhole()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("paisagem.pdf"));
    // A control missing from the dialogs closes them, and the step reached says where.
    enum { Start, PropertiesOpen, PropertiesDone, Printed, Missing } step = Start;
    QTimer poll;
    poll.setInterval(20);
    // A small state machine over two nested dialogs. step moves on before the click that leads to
    // the next dialog is queued, so a tick in between finds nothing to do and no click is sent
    // twice.
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *print = qobject_cast<QPrintDialog *>(modal);
        // press() may overwrite step with Missing, so the callers set their own step first.
        auto press = [&](QDialogButtonBox *buttons) {
            if (buttons)
                QTimer::singleShot(0, buttons->button(QDialogButtonBox::Ok), &QPushButton::click);
            else
                step = Missing;
        };
        if (step == Start && print) {
            auto *field = print->findChild<QLineEdit *>(QStringLiteral("filename"));
            auto *properties = print->findChild<QPushButton *>(QStringLiteral("properties"));
            if (!field || !properties) {
                step = Missing;
                print->reject();
                return;
            }
            field->setText(pdf);
            step = PropertiesOpen;
            QTimer::singleShot(0, properties, &QPushButton::click);
        } else if (step == PropertiesOpen && modal && !print) {
            // The properties window is known only by being modal and not a QPrintDialog.
            auto *landscape = modal->findChild<QRadioButton *>(QStringLiteral("landscape"));
            if (landscape)
                landscape->click();
            step = landscape ? PropertiesDone : Missing;
            press(modal->findChild<QDialogButtonBox *>());
        } else if (step == PropertiesDone && print) {
            step = Printed;
            press(print->findChild<QDialogButtonBox *>());
        } else if (step == Missing && modal) {
            // Closes one window per tick, the innermost first, until printReport() can return.
            modal->close();
        }
    });
    poll.start();
    TestReport report(3);
    const bool printed = r11::preview::printReport(report);
    poll.stop();
    // A value other than Printed tells at which dialog the walk stopped.
    QCOMPARE(step, Printed);
    QVERIFY(printed);

    const QString info = popplerOutput("pdfinfo", {pdf});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts")), qPrintable(info));
    // The portrait page is 297 mm tall and the landscape sheet only 210, so its closing text would
    // be the first to be lost if the page were not fitted to the sheet.
    for (int page = 1; page <= 3; ++page) {
        const QString text
            = popplerOutput("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        QVERIFY2(text.contains(QStringLiteral("Fim da página %1").arg(page)), qPrintable(text));
    }
}

QTEST_MAIN(tst_PrintFlow)
#include "tst_printflow.moc"

// The report window driven as a user drives it: real widgets, key and mouse
// events, the search dialog and the preview answered from the event loop, on
// a plant database fixture (tests/fixtures/report_data.sql, day 01/03/2024).
#include "base/texts.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "preview/printflow.h"
#include "reportwindow/declassifiedcarcasseswindow.h"
#include "search/searchdialog.h"
#include "session/routines.h"
#include "support/data_plantfixture.h"
#include "support/modalhelper.h"
#include "widgets/dateedit.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTest>
#include <QToolButton>

using namespace r11;
using namespace r11::reports;
using namespace r11::reportwindow;
using r11::reports::test::makePlantFixture;
using r11::reports::test::openSession;

namespace {

// Runs previews, prints and pickers from the report window, then reads back the stored keys, the
// fetched rows, the page texts and the messages. One session and one search dialog serve the whole
// run; init gives each test a new window and an empty message list. runPreview is the common path:
// it queues the answer to the preview, clicks Visualiza and leaves rows and pages in the window's
// run for the test to inspect. The filter keys live in the shared database, so tests that expect
// them untouched first store a marker, 999.
const QDate kDay(2024, 3, 1);

// Reads the stored filter keys straight from the table, so a test sees what the run wrote and not
// what the window believes. Chambers are kept under key 3 and lots under key 4.
QStringList keysUnder(data::Connection &c, int key)
{
    data::Statement q(c);
    // The order is numeric and not that of typing: lots typed as 12 and 7 come back as 7, 12.
    q.add(QStringLiteral("SELECT NUMERO FROM TALVEX.CLAUSULA_IN WHERE CHAVE = :chave ORDER BY NUMERO"));
    q.bind(QStringLiteral("chave"), key);
    data::Dataset d;
    q.fill(d);
    QStringList keys;
    for (d.first(); !d.eof(); d.next())
        keys << r11::displayText(d.value(0));
    return keys;
}

// Makes one string per row, cells joined by a bar, so two runs compare as plain lists. It reads by
// row and column number, so it does not matter where a run left the dataset's cursor.
QStringList reportRows(data::Dataset &rows)
{
    QStringList out;
    for (int r = 0; r < rows.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rows.columnCount(); ++c)
            cells << r11::displayText(rows.valueAt(r, c));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Collects the texts of a page in item order; get_if gives null for the other kinds of primitive,
// which are skipped.
QStringList pageTexts(const banding::Page &page)
{
    QStringList texts;
    for (const banding::Primitive &p : page.items)
        if (const auto *t = std::get_if<banding::TextPrim>(&p))
            texts << t->text;
    return texts;
}

} // namespace

class tst_ReportWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;
    // Declared before the window, so it is destroyed after it; the window works on this session's
    // connection.
    std::unique_ptr<session::SessionModule> sessionModule_;
    std::unique_ptr<DeclassifiedCarcassesWindow> window_;
    // Kind and text of each message since init; a test that expects none checks that the list is
    // empty.
    QList<std::pair<widgets::MessageKind, QString>> messages_;

    data::Connection &connection() { return sessionModule_->connection; }
    DeclassifiedCarcassesWindow &w() { return *window_; }

    // Runs Visualiza and closes the preview once it has its pages.
    void runPreview()
    {
        bool previewSeen = false;
        // Queued before the click, because the preview opens as a result of it.
        onNextModal(
            [&](QWidget *preview) {
                previewSeen = QTest::qWaitFor([&] { return !w().run.report().pages().empty(); }, 10000);
                // Closes the preview even if no page came in time; previewSeen is then false and
                // the wait below decides the test.
                preview->close();
            },
            &w());
        QTest::mouseClick(w().previewButton, Qt::LeftButton);
        // A run ends either in a preview or in a message. Waiting for either one lets a refused
        // run end at once instead of using up the ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return previewSeen || !messages_.isEmpty(); }, 10000));
    }

private slots:
    void initTestCase()
    {
        path_ = makePlantFixture(dir_, QStringLiteral("report_data"), {1, 2, 3});
        sessionModule_ = openSession(path_, 1);
        search::searchDialog = new search::SearchDialog(&connection());
        widgets::setMessageHandler([this](widgets::MessageKind kind, const QString &text) {
            messages_.append({kind, text});
        });
    }

    void cleanupTestCase()
    {
        // The handler refers to this object, so it is taken away before the object goes.
        widgets::setMessageHandler({});
        delete search::searchDialog;
        search::searchDialog = nullptr;
    }

    void init()
    {
        // Cleared before the window is built, so a message raised while it opens belongs to this
        // test.
        messages_.clear();
        window_ = std::make_unique<DeclassifiedCarcassesWindow>(connection());
        w().show();
        // An exposed window is enough for clicks and for keys sent to a given control; the focus
        // test waits for the active window itself.
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        // Has to follow show(), which puts today's date in the box.
        w().slaughterDateBox->setDate(kDay);
        w().setLineValue(10);
    }

    void cleanup() { window_.reset(); }

    void showingPreparesTheWindow()
    {
        // Replaces init's window, whose date and line were already changed, to see the state a
        // window starts in.
        window_ = std::make_unique<DeclassifiedCarcassesWindow>(connection());
        w().show();
        QCOMPARE(w().windowTitle(), QStringLiteral("R11 - Carcaças Desclassificadas - pH"));
        QCOMPARE(w().slaughterDateBox->date(), QDate::currentDate());
        // Lines of the session's company first, each set by description.
        QCOMPARE(w().lineBox->itemText(0), QStringLiteral("Linha Auxiliar"));
        QCOMPARE(w().lineValue(), 11.0);
        QCOMPARE(w().lineBox->count(), 3);
        QVERIFY(w().run.printsEmissionDate()); // company 1 prints the emission date
        QCOMPARE(w().lotSummary->text(), QStringLiteral("<Todos>"));
        QCOMPARE(w().chamberSummary->text(), QStringLiteral("<Todas>"));
    }

    // The line picker has the focus when the window opens, and shows it.
    void theLinePickerShowsItsFocusAtStart()
    {
        window_ = std::make_unique<DeclassifiedCarcassesWindow>(connection());
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        // The focus settles while events are processed, so this check is retried.
        QTRY_COMPARE(QApplication::focusWidget(), w().lineBox);
        const QImage focused = w().lineBox->grab().toImage();
        w().lotBox->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), w().lotBox);
        // The picker is drawn twice, with and without the focus; equal pictures would mean that
        // the focus cannot be seen.
        QVERIFY(focused != w().lineBox->grab().toImage());
    }

    // 31/02 typed in the date box and Visualiza clicked at once: the box is
    // refused and back on its day before the run, which reads that day.
    void anImpossibleDateIsRefusedBeforeTheRun()
    {
        QLineEdit *edit = w().slaughterDateBox->lineEdit();
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("31022024"));
        // Only the eight digits are typed; the box supplies the slashes. The impossible day stands
        // as text until the box is left.
        QCOMPARE(w().slaughterDateBox->text(), QStringLiteral("31/02/2024"));
        runPreview();
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_.front().second,
            QStringLiteral("31/02/2024 não é uma data válida. A data volta a ser 01/03/2024."));
        QCOMPARE(w().slaughterDateBox->date(), kDay);
        // Seven rows are the fixture's day without filters, which shows that the run read the
        // restored date.
        QCOMPARE(w().run.data.reportRows.recordCount(), 7);
    }

    void typedListsBecomeKeysSwitchesAndHeaderLists()
    {
        // Three lines: 12, an empty one and " 7". The empty line is dropped, and the blank before
        // the 7 stays in the list text but not in the key.
        w().lotBox->setPlainText(QStringLiteral("12\n\n 7"));
        // Nothing but blanks and a line break counts as no entry, so the chamber filter stays off.
        w().chamberBox->setPlainText(QStringLiteral("   \n"));
        runPreview();
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.value(0).second));
        QCOMPARE(w().run.lotFilter().active, qint16(1));
        QCOMPARE(w().run.chamberFilter().active, qint16(0));
        // Entries are joined by a comma and a blank; the second blank is the one typed before the
        // 7.
        QCOMPARE(w().run.lotFilter().listText, QStringLiteral("12,  7"));
        QCOMPARE(w().run.chamberFilter().listText, QStringLiteral("<Todas>"));
        QCOMPARE(keysUnder(connection(), 4), QStringList({"7", "12"}));
        QCOMPARE(w().run.data.reportRows.recordCount(), 7);
        // The page must show the same list texts that the filters hold.
        const QStringList firstPage = pageTexts(w().run.report().pages().front());
        QVERIFY(firstPage.contains(QStringLiteral("12,  7")));
        QVERIFY(firstPage.contains(QStringLiteral("<Todas>")));
    }

    void aRepeatedLotIsListedTwiceAndChangesNoRow()
    {
        w().lotBox->setPlainText(QStringLiteral("12"));
        runPreview();
        // Kept as text, since the second run fills the same dataset again.
        const QStringList once = reportRows(w().run.data.reportRows);
        w().lotBox->setPlainText(QStringLiteral("12\n12"));
        runPreview();
        QCOMPARE(w().run.lotFilter().listText, QStringLiteral("12, 12"));
        QCOMPARE(keysUnder(connection(), 4), QStringList({"12", "12"}));
        // The lot is stored twice, but the rows are only tested for being in the list, so none
        // comes out double.
        QCOMPARE(reportRows(w().run.data.reportRows), once);
        QCOMPARE(once.size(), 4);
    }

    void aBadChamberLineStopsTheRunBeforeTheLotKey()
    {
        // Puts a known key in place of whatever an earlier test left, so an untouched list can be
        // told from one that was cleared.
        session::clearInClause(connection(), 4);
        session::insertInClause(connection(), 4, session::TaggedValue::int32(999));
        // The second line has a capital letter O where the zero should be.
        w().chamberBox->setPlainText(QStringLiteral("101\n1O2"));
        w().lotBox->setPlainText(QStringLiteral("12"));
        // Clicked directly and not through runPreview, because no preview is to open.
        QTest::mouseClick(w().previewButton, Qt::LeftButton);
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_.front().second, QStringLiteral("'1O2' is not a valid integer value"));
        // The chambers are written first, line by line: 101 is stored, then the bad line ends the
        // run before the lots have their turn.
        QCOMPARE(keysUnder(connection(), 3), QStringList({"101"})); // written up to the bad line
        QCOMPARE(keysUnder(connection(), 4), QStringList({"999"})); // never touched
        QVERIFY(w().isVisible());
        QCOMPARE(w().chamberBox->toPlainText(), QStringLiteral("101\n1O2")); // parameters kept
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr); // no hourglass left behind
    }

    // The hourglass while the rows are fetched and the pages generated or
    // printed; the normal cursor in the open preview and after each run.
    void theHourglassShowsOnlyWhileTheWindowWorks()
    {
        // Having no override cursor counts as the arrow, so a sample shows the hourglass only
        // while it is really set.
        auto shape = [] {
            const QCursor *c = QGuiApplication::overrideCursor();
            return c ? c->shape() : Qt::ArrowCursor;
        };
        QList<Qt::CursorShape> fetching, generating;
        // Notes the cursor at each opening of the report rows, that is, during the fetch.
        connect(&w().run.data.reportRows, &data::Dataset::opened, this, [&] { fetching << shape(); });
        const auto legend = w().run.layout.writeLegendCodes;
        // The callback that writes the legend codes is wrapped to note the cursor while pages are
        // generated; the saved one is still called, so the pages come out as usual. The wrapper
        // refers to locals of this test, so it may run only before the test returns.
        w().run.layout.writeLegendCodes = [&] {
            generating << shape();
            legend();
        };

        bool inPreview = false;
        // Starts as the hourglass, so a wait that runs out fails the comparison below.
        Qt::CursorShape previewShape = Qt::WaitCursor;
        onNextModal(
            [&](QWidget *preview) {
                inPreview = QTest::qWaitFor([&] { return !w().run.report().pages().empty(); }, 10000);
                // The generation's hourglass goes once the first page is up.
                if (QTest::qWaitFor([&] { return shape() == Qt::ArrowCursor; }, 10000))
                    previewShape = shape();
                preview->close();
            },
            &w());
        QTest::mouseClick(w().previewButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return inPreview || !messages_.isEmpty(); }, 10000));
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.value(0).second));
        QCOMPARE(previewShape, Qt::ArrowCursor);

        preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
            // Printing goes to a PDF file, so no printer is needed; returning true accepts the
            // dialog.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir_.filePath(QStringLiteral("cursor.pdf")));
            return true;
        });
        QTest::mouseClick(w().printButton, Qt::LeftButton);
        preview::setPrintDialogHandler({});
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.value(0).second));

        // One fetch per command; a third entry would mean that the rows were read twice for one of
        // them.
        QCOMPARE(fetching, QList<Qt::CursorShape>({Qt::WaitCursor, Qt::WaitCursor})); // Visualiza, Imprime
        QCOMPARE(generating, QList<Qt::CursorShape>({Qt::WaitCursor, Qt::WaitCursor})); // preview, printer
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void lotPickerWithoutADateWarnsAndTouchesNothing()
    {
        session::clearInClause(connection(), 4);
        session::insertInClause(connection(), 4, session::TaggedValue::int32(999));
        // With the date box empty, the lot lookup has no day to search on.
        w().slaughterDateBox->clear();
        DialogCounter dialogs("r11::search::SearchDialog");
        QTest::mouseClick(w().lotPickerButton, Qt::LeftButton);
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_.front().first, widgets::MessageKind::Warning);
        QCOMPARE(
            messages_.front().second, QStringLiteral("Atenção! Informe a Data do Abate antes de informar o Lote. "));
        QCOMPARE(dialogs.shown, 0);
        // The marker is still there, so the warning came before the stored lots were cleared or
        // rewritten.
        QCOMPARE(keysUnder(connection(), 4), QStringList({"999"}));
    }

    void oneF3OpensTheSearchDialogOnce_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("lot box") << QStringLiteral("lotBox");
        QTest::newRow("chamber box") << QStringLiteral("chamberBox");
    }

    // The key reaches the box through the application, as a user's key does.
    void oneF3OpensTheSearchDialogOnce()
    {
        QFETCH(QString, box);
        auto *control = w().findChild<QPlainTextEdit *>(box);
        QVERIFY(control);
        control->setFocus();
        DialogCounter dialogs("r11::search::SearchDialog");
        QTest::keyClick(control, Qt::Key_F3);
        QCOMPARE(dialogs.shown, 1);
        QVERIFY(messages_.isEmpty());
    }

    void f3WithShiftOpensTheLotPickerAndTheChosenLotIsAppended()
    {
        w().lotBox->setPlainText(QStringLiteral("12"));
        w().lotBox->setFocus();
        QString offered;
        // The lookup leaves out lots stored under key 4. Lot 12 from the box is stored there
        // before the dialog opens, so only lot 30 is offered.
        onNextModal(
            [&](QWidget *m) {
                auto *dialog = qobject_cast<search::SearchDialog *>(m);
                QVERIFY(dialog);
                offered = dialog->parameters.sql;
                // One lot of company 1 is left on that day (30); OK returns it untouched.
                QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("okButton")), Qt::LeftButton);
            },
            &w());
        QTest::keyClick(w().lotBox, Qt::Key_F3, Qt::ShiftModifier);
        // The statement also serves as the sign that the dialog was answered; it stays empty if
        // the modal window was no search dialog.
        QVERIFY(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 10000));
        QVERIFY(offered.contains(QStringLiteral("and l.data =  '01/03/2024'")));
        QVERIFY(offered.contains(QStringLiteral("o.codigo_empresa = 1")));
        // Only the typed lot is stored; the chosen lot 30 goes into the box and not yet into the
        // table.
        QCOMPARE(keysUnder(connection(), 4), QStringList({"12"}));
        QCOMPARE(w().lotBox->toPlainText(), QStringLiteral("12\n30"));
        QCOMPARE(w().lotSummary->text(), QString());
    }

    void chamberPickerOfAnotherCompanysLine()
    {
        w().setLineValue(20); // company 2: no parameters row
        QStringList chosen;
        onNextModal(
            [&](QWidget *m) {
                auto *dialog = qobject_cast<search::SearchDialog *>(m);
                QVERIFY(dialog);
                // The company comes from the chosen line and not from the session, which belongs
                // to company 1.
                QVERIFY(dialog->parameters.sql.contains(QStringLiteral("A.CODIGO_EMPRESA = 2")));
                chosen << QStringLiteral("seen");
                QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("okButton")), Qt::LeftButton);
            },
            &w());
        QTest::mouseClick(w().chamberPickerButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !chosen.isEmpty(); }, 10000));
        // The box was empty, so the chosen chamber stands alone with no line break before it.
        QCOMPARE(w().chamberBox->toPlainText(), QStringLiteral("201"));
        runPreview();
        // Without a parameters row the emission date is not printed; company 1 has one and prints
        // it.
        QVERIFY(!w().run.printsEmissionDate());
        QCOMPARE(w().run.data.reportRows.recordCount(), 1);
        data::Dataset &rows = w().run.data.reportRows; // the legend walk left its cursor past the end
        QCOMPARE(rows.valueAt(0, rows.indexOf(QStringLiteral("BANDA"))).toString(), QStringLiteral("AB"));
    }

    void previewThenPrintGiveTheSameRows()
    {
        w().chamberBox->setPlainText(QStringLiteral("101"));
        runPreview();
        // Kept as text before printing, because the print run fetches into the same dataset.
        const QStringList shown = reportRows(w().run.data.reportRows);
        const QString pdf = dir_.filePath(QStringLiteral("impresso.pdf"));
        preview::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        QTest::mouseClick(w().printButton, Qt::LeftButton);
        preview::setPrintDialogHandler({});
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.value(0).second));
        QCOMPARE(reportRows(w().run.data.reportRows), shown);
        QCOMPARE(shown.size(), 4); // chamber 101 only: carcasses 101, 102, 105, 107
        // A missing file has size 0, so this proves that the PDF was written with some content,
        // though not what it shows.
        QVERIFY(QFileInfo(pdf).size() > 1000);
        // The printed heading carries the chamber typed as the filter.
        QCOMPARE(w().run.layout.chamberListLabel().caption, QStringLiteral("101"));
    }
};

QTEST_MAIN(tst_ReportWindow)
#include "tst_reportwindow.moc"

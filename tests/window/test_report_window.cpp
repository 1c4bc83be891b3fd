// The report window driven as a user drives it: real widgets, key and mouse
// events, the search dialog and the preview answered from the event loop, on
// a plant database fixture (tests/fixtures/report_data.sql, day 01/03/2024).
#include "data/dataset.h"
#include "data/statement.h"
#include "data_plantfixture.h"
#include "forms/printflow.h"
#include "modalhelper.h"
#include "reports/tf_rcarcacasdesclassificadasphv6.h"
#include "search/tf_pesquisaglobal7report.h"
#include "session/routines.h"
#include "widgets/dateedit.h"
#include "widgets/messages.h"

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
using r11::reports::test::makePlantFixture;
using r11::reports::test::openSession;

namespace {

const QDate kDia(2024, 3, 1);

// Reads back what a run stored under one CHAVE; the cases use 3 for chambers and 4 for lots. The
// order is that of NUMERO, not of typing, and duplicates stay because the query has no DISTINCT.
// No rows gives an empty list.
QStringList keysUnder(data::Connection &c, int chave)
{
    data::Statement q(c);
    q.add(QStringLiteral("SELECT NUMERO FROM TALVEX.CLAUSULA_IN WHERE CHAVE = :chave ORDER BY NUMERO"));
    q.bind(QStringLiteral("chave"), chave);
    data::Dataset d;
    q.fill(d);
    QStringList keys;
    for (d.first(); !d.eof(); d.next())
        keys << data::Dataset::displayText(d.value(0));
    return keys;
}

// Turns each row into one string, so comparing two lists checks row count, row order and every
// column at once. Cells are addressed by row and column, so it does not matter where the dataset's
// cursor stands.
QStringList reportRows(data::Dataset &rows)
{
    QStringList out;
    for (int r = 0; r < rows.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rows.columnCount(); ++c)
            cells << data::Dataset::displayText(rows.valueAt(r, c));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Keeps the text items of a page in drawing-list order; get_if gives null for the other primitive
// kinds, which are skipped.
QStringList pageTexts(const banding::Page &page)
{
    QStringList texts;
    for (const banding::Primitive &p : page.items)
        if (const auto *t = std::get_if<banding::TextPrim>(&p))
            texts << t->text;
    return texts;
}

} // namespace

// Members are destroyed in reverse order of declaration: the window before the library whose
// connection it uses, and the temporary folder with the database last.
class TestReportWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<session::TGlobal_Library> library_;
    std::unique_ptr<TF_RCarcacasDesclassificadasPHV6> window_;
    QList<std::pair<ui::MessageKind, QString>> messages_;

    data::Connection &connection() { return library_->DBXConnection; }
    TF_RCarcacasDesclassificadasPHV6 &w() { return *window_; }

    // Runs Visualiza and closes the preview once it has its pages.
    void visualiza()
    {
        bool previewSeen = false;
        // Has to be queued before the click, because the click stays inside the preview's modal
        // loop until this callback closes it.
        onNextModal([&](QWidget *preview) {
            previewSeen = waitUntil([&] { return !w().layout.ppRelatorio.pages().empty(); });
            preview->close();
        }, &w());
        QTest::mouseClick(w().B_Visualiza, Qt::LeftButton);
        // A message also ends the wait, so a refused run does not sit until the timeout. Callers
        // that need a clean run check messages_ themselves. A failing QVERIFY returns from this
        // helper alone; the calling case goes on.
        QVERIFY(waitUntil([&] { return previewSeen || !messages_.isEmpty(); }));
    }

private slots:
    void initTestCase()
    {
        path_ = makePlantFixture(dir_, QStringLiteral("report_data"), {1, 2, 3});
        library_ = openSession(path_, 1);
        // The dialog is given the session's connection, so it comes after openSession() and is
        // deleted while library_ still exists.
        search::F_PesquisaGlobal7Report = new search::TF_PesquisaGlobal7Report(&connection());
        ui::setMessageHandler([this](ui::MessageKind kind, const QString &text) { messages_.append({kind, text}); });
    }

    void cleanupTestCase()
    {
        // The installed handler captures this, so it is removed before the test object goes away.
        ui::setMessageHandler({});
        delete search::F_PesquisaGlobal7Report;
        search::F_PesquisaGlobal7Report = nullptr;
    }

    void init()
    {
        messages_.clear();
        window_ = std::make_unique<TF_RCarcacasDesclassificadasPHV6>(connection());
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        w().cxDateEditDataAbate->setDate(kDia);
        w().setLineValue(10);
    }

    // Dropping the window also drops its dataset's signal connection and the legend wrapper, which
    // one case sets up with references to its own local variables.
    void cleanup() { window_.reset(); }

    void showingPreparesTheWindow()
    {
        // init() has already changed the date and the line, so the defaults can be seen only in a
        // new window.
        window_ = std::make_unique<TF_RCarcacasDesclassificadasPHV6>(connection());
        w().show();
        QCOMPARE(w().windowTitle(), QStringLiteral("R11 - Carcaças Desclassificadas - pH"));
        QCOMPARE(w().cxDateEditDataAbate->date(), QDate::currentDate());
        // Lines of the session's company first, each set by description.
        QCOMPARE(w().DBLookupComboBoxLinha->itemText(0), QStringLiteral("Linha Auxiliar"));
        QCOMPARE(w().lineValue(), 11.0);
        QCOMPARE(w().DBLookupComboBoxLinha->count(), 3);
        QVERIFY(w().ImprimiDataEmissao); // company 1 prints the emission date
        QCOMPARE(w().txtLote->text(), QStringLiteral("<Todos>"));
        QCOMPARE(w().txtCamara->text(), QStringLiteral("<Todas>"));
    }

    void typedListsBecomeKeysSwitchesAndHeaderLists()
    {
        // The empty line is skipped, giving keys 12 and 7. The header joins the lines with a comma
        // and a space and keeps the blank typed before 7, hence two spaces in "12,  7". A box
        // holding nothing but blanks counts as empty: switch 0 and "<Todas>".
        w().edtLote->setPlainText(QStringLiteral("12\n\n 7"));
        w().edtCamara->setPlainText(QStringLiteral("   \n"));
        visualiza();
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.value(0).second));
        QCOMPARE(w().filtrarLote, qint16(1));
        QCOMPARE(w().filtrarCamara, qint16(0));
        QCOMPARE(w().listaLoteFiltro, QStringLiteral("12,  7"));
        QCOMPARE(w().listaCamaraFiltro, QStringLiteral("<Todas>"));
        QCOMPARE(keysUnder(connection(), 4), QStringList({"7", "12"}));
        QCOMPARE(w().data.cds_Relatorio.recordCount(), 7);
        const QStringList firstPage = pageTexts(w().layout.ppRelatorio.pages().front());
        QVERIFY(firstPage.contains(QStringLiteral("12,  7")));
        QVERIFY(firstPage.contains(QStringLiteral("<Todas>")));
    }

    void aRepeatedLotIsListedTwiceAndChangesNoRow()
    {
        w().edtLote->setPlainText(QStringLiteral("12"));
        visualiza();
        // Copied out now, because the second run refills the same dataset.
        const QStringList once = reportRows(w().data.cds_Relatorio);
        w().edtLote->setPlainText(QStringLiteral("12\n12"));
        visualiza();
        QCOMPARE(w().listaLoteFiltro, QStringLiteral("12, 12"));
        QCOMPARE(keysUnder(connection(), 4), QStringList({"12", "12"}));
        // Two equal keys must not double the rows, as a plain join on the key table would.
        QCOMPARE(reportRows(w().data.cds_Relatorio), once);
        QCOMPARE(once.size(), 4);
    }

    void aBadChamberLineStopsTheRunBeforeTheLotKey()
    {
        session::LimpaClausulaIn(connection(), 4);
        // A marker no run of this case would write: if 999 is still the sole key under 4
        // afterwards, the lots were neither cleared nor stored.
        session::InsereClausulaIn(connection(), 4, session::TaggedValue::int32(999));
        // The second line has the letter O in place of a zero. Chambers are converted and stored
        // one by one, so 101 is already in the table when this line stops the run.
        w().edtCamara->setPlainText(QStringLiteral("101\n1O2"));
        w().edtLote->setPlainText(QStringLiteral("12"));
        QTest::mouseClick(w().B_Visualiza, Qt::LeftButton);
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_.front().second, QStringLiteral("'1O2' is not a valid integer value"));
        QCOMPARE(keysUnder(connection(), 3), QStringList({"101"}));  // written up to the bad line
        QCOMPARE(keysUnder(connection(), 4), QStringList({"999"}));  // never touched
        QVERIFY(w().isVisible());
        QCOMPARE(w().edtCamara->toPlainText(), QStringLiteral("101\n1O2")); // parameters kept
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);                // no hourglass left behind
    }

    // The hourglass while the rows are fetched and the pages generated or
    // printed; the normal cursor in the open preview and after each run.
    void theHourglassShowsOnlyWhileTheWindowWorks()
    {
        // No override cursor counts as the normal arrow.
        auto shape = [] {
            const QCursor *c = QGuiApplication::overrideCursor();
            return c ? c->shape() : Qt::ArrowCursor;
        };
        QList<Qt::CursorShape> fetching, generating;
        connect(&w().data.cds_Relatorio, &data::Dataset::opened, this, [&] { fetching << shape(); });
        const auto legend = w().layout.gravaSiglasLegenda;
        // Wraps the legend step to sample the cursor during page generation, then calls the
        // original so the report still gets its legend.
        w().layout.gravaSiglasLegenda = [&] {
            generating << shape();
            legend();
        };

        bool inPreview = false;
        // Starts with the wrong value, so the check below cannot pass if the callback never ran.
        Qt::CursorShape previewShape = Qt::WaitCursor;
        onNextModal([&](QWidget *preview) {
            inPreview = waitUntil([&] { return !w().layout.ppRelatorio.pages().empty(); });
            // Pages being present does not prove the run has finished with the cursor, so the
            // event loop gets a little time before the sample.
            QTest::qWait(50);
            previewShape = shape();
            preview->close();
        }, &w());
        QTest::mouseClick(w().B_Visualiza, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return inPreview || !messages_.isEmpty(); }));
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.value(0).second));
        QCOMPARE(previewShape, Qt::ArrowCursor);

        forms::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir_.filePath(QStringLiteral("cursor.pdf")));
            return true;
        });
        QTest::mouseClick(w().B_Imprime, Qt::LeftButton);
        // Removed before the next check, since a failing QVERIFY returns at once and would leave a
        // handler with dangling references installed.
        forms::setPrintDialogHandler({});
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.value(0).second));

        QCOMPARE(fetching, QList<Qt::CursorShape>({Qt::WaitCursor, Qt::WaitCursor}));   // Visualiza, Imprime
        QCOMPARE(generating, QList<Qt::CursorShape>({Qt::WaitCursor, Qt::WaitCursor})); // preview, printer
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void lotPickerWithoutADateWarnsAndTouchesNothing()
    {
        session::LimpaClausulaIn(connection(), 4);
        session::InsereClausulaIn(connection(), 4, session::TaggedValue::int32(999));
        w().cxDateEditDataAbate->clear();
        bool dialogOpened = false;
        // The QPointer turns null if the timer is already gone, which keeps the delete below
        // harmless in both cases.
        QPointer<QTimer> watch = onNextModal([&](QWidget *m) { dialogOpened = true; m->close(); }, &w());
        QTest::mouseClick(w().btnLote, Qt::LeftButton);
        QTest::qWait(100);
        delete watch; // no dialog came: the watch must not close the next test's
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_.front().first, ui::MessageKind::Warning);
        QCOMPARE(messages_.front().second, QStringLiteral("Atenção! Informe a Data do Abate antes de informar o Lote. "));
        QVERIFY(!dialogOpened);
        QCOMPARE(keysUnder(connection(), 4), QStringList({"999"}));
    }

    void f3WithShiftOpensTheLotPickerAndTheChosenLotIsAppended()
    {
        w().edtLote->setPlainText(QStringLiteral("12"));
        w().edtLote->setFocus();
        QString offered;
        onNextModal([&](QWidget *m) {
            auto *dialog = qobject_cast<search::TF_PesquisaGlobal7Report *>(m);
            QVERIFY(dialog);
            // The statement is copied while the dialog is up, and being non-empty it also tells
            // the wait below that the callback ran.
            offered = dialog->parametrosPesquisa.Sql;
            // One lot of company 1 is left on that day (30); OK returns it untouched.
            QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("B_OK")), Qt::LeftButton);
        }, &w());
        QTest::keyClick(w().edtLote, Qt::Key_F3, Qt::ShiftModifier);
        QVERIFY(waitUntil([&] { return !offered.isEmpty(); }));
        QVERIFY(offered.contains(QStringLiteral("and l.data =  '01/03/2024'")));
        QVERIFY(offered.contains(QStringLiteral("o.codigo_empresa = 1")));
        // The typed lot was stored as a key for the picker's query. The chosen 30 is added to the
        // box but not to the keys.
        QCOMPARE(keysUnder(connection(), 4), QStringList({"12"}));
        QCOMPARE(w().edtLote->toPlainText(), QStringLiteral("12\n30"));
        QCOMPARE(w().txtLote->text(), QString());
    }

    void chamberPickerOfAnotherCompanysLine()
    {
        // The picker must follow the company of the chosen line, 2, and not that of the session,
        // 1.
        w().setLineValue(20); // company 2: no parameters row
        QStringList chosen;
        onNextModal([&](QWidget *m) {
            auto *dialog = qobject_cast<search::TF_PesquisaGlobal7Report *>(m);
            QVERIFY(dialog);
            QVERIFY(dialog->parametrosPesquisa.Sql.contains(QStringLiteral("A.CODIGO_EMPRESA = 2")));
            chosen << QStringLiteral("seen");
            QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("B_OK")), Qt::LeftButton);
        }, &w());
        QTest::mouseClick(w().btnCamara, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !chosen.isEmpty(); }));
        QCOMPARE(w().edtCamara->toPlainText(), QStringLiteral("201"));
        visualiza();
        QVERIFY(!w().ImprimiDataEmissao);
        QCOMPARE(w().data.cds_Relatorio.recordCount(), 1);
        data::Dataset &rows = w().data.cds_Relatorio; // the legend walk left its cursor past the end
        QCOMPARE(rows.valueAt(0, rows.indexOf(QStringLiteral("BANDA"))).toString(), QStringLiteral("AB"));
    }

    void visualizaThenImprimeGiveTheSameRows()
    {
        w().edtCamara->setPlainText(QStringLiteral("101"));
        visualiza();
        // Imprime fetches the rows again, so the preview's rows are copied before the click.
        const QStringList shown = reportRows(w().data.cds_Relatorio);
        const QString pdf = dir_.filePath(QStringLiteral("impresso.pdf"));
        forms::setPrintDialogHandler([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        QTest::mouseClick(w().B_Imprime, Qt::LeftButton);
        forms::setPrintDialogHandler({});
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.value(0).second));
        QCOMPARE(reportRows(w().data.cds_Relatorio), shown);
        QCOMPARE(shown.size(), 4); // chamber 101 only: carcasses 101, 102, 105, 107
        // A size check is enough to show that pages reached the file; their content is not
        // compared.
        QVERIFY(QFileInfo(pdf).size() > 1000);
        QCOMPARE(w().layout.ppListaCamara().caption, QStringLiteral("101"));
    }
};

QTEST_MAIN(TestReportWindow)
#include "test_report_window.moc"

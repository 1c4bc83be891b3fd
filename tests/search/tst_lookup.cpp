// One lookup from the caller's side: how chooseKeys prepares the grid and the lists,
// the ways of closing and what each returns, ticking rows one by one and in
// bulk, the failure rules, and what carries over to the next lookup.
#include "base/errors.h"
#include "data/statement.h"
#include "plainfixture.h"
#include "searchdriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace r11;
using namespace r11::search;
using namespace r11::search::test;

namespace {

using Keys = std::optional<QStringList>;

// Builds a statement of exactly count columns, the tick column included: columns(3, true) gives
// "select 0 SEL, ID C1, ID C2 from PRODUTO", and columns(2, false) gives "select ID C0, ID C1 from
// PRODUTO". The list's size at that moment numbers the alias, so the names stay distinct.
QString columns(int count, bool withSel)
{
    QStringList c;
    if (withSel)
        c << QStringLiteral("0 SEL");
    while (c.size() < count)
        c << QStringLiteral("ID C%1").arg(c.size());
    return QStringLiteral("select %1 from PRODUTO").arg(c.join(QStringLiteral(", ")));
}

QStringList comboEntries(const QComboBox *box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

QList<int> visibleSlots(const SearchDialog &d)
{
    QList<int> shown;
    for (int s = 0; s < widgets::DataGrid::kSlotCount; ++s)
        if (!Controls(d).grid->isColumnHidden(s))
            shown << s;
    return shown;
}

// The state of a record that asks for nothing: field 2, operator 3, single selection and no texts.
// A lookup brings the record back to this, so a caller must fill it in again before the next one.
bool recordIsReset(const SearchParameters &p)
{
    return p.sql.isEmpty() && p.defaultField.toInt() == 2 && p.defaultOperator.toInt() == 3
        && p.activeFlagColumn.isEmpty() && !p.multiSelection;
}

// The database's own message for a statement, as the data layer reports it.
QString databaseMessage(data::Connection &connection, const QString &sql)
{
    data::Statement q(connection);
    q.setText(sql);
    // A statement that succeeds gives an empty string, so the caller has to check that a message
    // came before comparing with it.
    try {
        q.execute();
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// The tests share one database, but each makes its own dialog, so ticks, typed text and case
// options do not pass from one test to the next. The checks in the script given to openDriven run
// inside the dialog's event loop; one that fails leaves just that lambda, after which openDriven
// cancels the dialog.
class tst_Lookup : public QObject {
    Q_OBJECT
    std::unique_ptr<PlainDatabase> db_;

    std::unique_ptr<SearchDialog> dialog() { return std::make_unique<SearchDialog>(&db_->connection); }
    static void ask(SearchDialog &d, const QString &sql, bool multi = true)
    {
        d.parameters.sql = sql;
        d.parameters.multiSelection = multi;
    }

private slots:
    void initTestCase() { db_ = std::make_unique<PlainDatabase>(); }
    void cleanupTestCase() { db_.reset(); }

    void openPreparesTheGrid_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<int>("defaultField");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("filter");
        QTest::newRow("SEL, key, two columns: n = 4, sized to content")
            << kGeneric << true << 2 << QStringList {"Código", "Nome", "Grupo"} << "Nome" << QList<int> {0, 1, 2, 3}
            << false << false;
        QTest::newRow("flag last: n = 3, shared widths, the flag's slot hidden")
            << kWithFlag << true << 2 << QStringList {"Código", "Nome"} << "Nome" << QList<int> {0, 1, 2} << true
            << true;
        // defaultField counts slots: with the tick column in slot 0, field 1 is "Código" and 2 is
        // "Nome", and that holds without a tick column too, since slot 0 is then hidden but still
        // counted.
        QTest::newRow("single selection: no tick column, slot i + 1")
            << kSingle << false << 1 << QStringList {"Código", "Nome"} << "Código" << QList<int> {1, 2} << true
            << false;
        QTest::newRow("a preselection outside the list selects nothing")
            << kGeneric << true << 9 << QStringList {"Código", "Nome", "Grupo"} << "" << QList<int> {0, 1, 2, 3}
            << false << false;
    }
    void openPreparesTheGrid()
    {
        QFETCH(QString, sql);
        QFETCH(bool, multi);
        QFETCH(int, defaultField);
        QFETCH(QStringList, entries);
        QFETCH(QString, field);
        QFETCH(QList<int>, shown);
        QFETCH(bool, shared);
        QFETCH(bool, filter);
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, sql, multi);
        d->parameters.defaultField = defaultField;
        openDriven(*d, [&] {
            QCOMPARE(comboEntries(ui.columnBox), entries);
            QCOMPARE(ui.columnBox->currentText(), field);
            QCOMPARE(ui.operatorBox->currentText(), QStringLiteral("Contendo"));
            QCOMPARE(comboEntries(ui.operatorBox), SearchDialog::kOperators);
            QCOMPARE(visibleSlots(*d), shown);
            QCOMPARE(ui.grid->sharedColumnWidths(), shared);
            QCOMPARE(ui.activeFilterPanel->isVisible(), filter);
            QCOMPARE(ui.tickBar->isVisible(), multi);
            // With a flag the check looks at the slot set aside for it, otherwise at slot 1, which
            // holds the first entry because slot 0 is kept for the ticks.
            QCOMPARE(ui.grid->slotField(filter ? SearchDialog::ActiveFlagSlot : 1),
                filter ? QStringLiteral("ATIVO") : entries.first());
            QCOMPARE(ui.grid->slotTitle(2), QStringLiteral("Nome"));
            if (multi)
                QCOMPARE(ui.grid->slotTitle(0), QString());
            QCOMPARE(d->windowTitle(), QStringLiteral("Pesquisa "));
        });
    }

    void closingWithoutOkGivesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelButton") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("the window's close button") << "close";
        QTest::newRow("cancelAction in the window menu") << "menu";
    }
    void closingWithoutOkGivesNothing()
    {
        QFETCH(QString, how);
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, kGeneric);
        const Driven run = openDriven(*d, [&] {
            clickCell(*d, 2, 0); // a tick that must not come back
            if (how == QLatin1String("button"))
                QTest::mouseClick(ui.cancelButton, Qt::LeftButton);
            else if (how == QLatin1String("esc"))
                QTest::keyClick(ui.grid, Qt::Key_Escape);
            else if (how == QLatin1String("close"))
                d->close();
            else {
                // The choice is queued before the menu opens, because rightClick may not return
                // until the menu has closed. Position 2 means three presses of Down and then
                // Return.
                chooseFromPopup(2); // Localizar, OK, Cancela
                rightClick(ui.toolBar);
            }
            // Checked inside the script, because openDriven would cancel a dialog left open and so
            // hide a way of closing that does not work.
            QVERIFY(!d->isVisible());
            QVERIFY(recordIsReset(d->parameters)); // at once, by the close handling
        });
        // A lookup that fails in preparation returns nullopt as well, so this shows that the
        // dialog really opened.
        QVERIFY(run.shown);
        QCOMPARE(run.result, std::nullopt);
        QVERIFY(!d->rows.isOpen());
    }

    void okGivesTheTickedKeysInResultOrder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("tickedRows");
        QTest::addColumn<QString>("accept"); // "ok", "enter", "menu", "double"
        QTest::addColumn<int>("doubleClickRow");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("none ticked: an empty list, not nothing") << "" << QList<int> {} << "ok" << -1 << QStringList {};
        QTest::newRow("an empty result: an empty list") << "zzz" << QList<int> {} << "ok" << -1 << QStringList {};
        // The rows come by ID, so row r holds key r + 1: ticking row 5 and then row 1 gives keys 6
        // and 2, returned as 2, 6.
        QTest::newRow("ticked out of order come back in result order")
            << "" << QList<int> {5, 1} << "ok" << -1 << QStringList {"2", "6"};
        QTest::newRow("ticked twice is not ticked") << "" << QList<int> {3, 3, 0} << "ok" << -1 << QStringList {"1"};
        QTest::newRow("Enter in the grid is OK") << "" << QList<int> {7} << "enter" << -1 << QStringList {"8"};
        QTest::newRow("okAction in the window menu") << "" << QList<int> {4} << "menu" << -1 << QStringList {"5"};
        QTest::newRow("double click ticks its row and accepts with the rows before")
            << "" << QList<int> {6} << "double" << 3 << QStringList {"4", "7"};
        // doubleClickCell sends a plain click before the double click. That click ticks row 2, and
        // the double click must leave it ticked, or key 3 would be missing.
        QTest::newRow("double click on a tick cell") << "" << QList<int> {} << "doubleTick" << 2 << QStringList {"3"};
    }
    void okGivesTheTickedKeysInResultOrder()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, tickedRows);
        QFETCH(QString, accept);
        QFETCH(int, doubleClickRow);
        QFETCH(QStringList, keys);
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, kGeneric);
        const Driven run = openDriven(*d, [&] {
            // The search comes before the ticks, because a search drops the ticks set so far.
            if (!typed.isEmpty())
                typeSearch(*d, typed);
            for (int row : tickedRows)
                clickCell(*d, row, 0);
            if (accept == QLatin1String("ok"))
                QTest::mouseClick(ui.okButton, Qt::LeftButton);
            else if (accept == QLatin1String("enter"))
                QTest::keyClick(ui.grid, Qt::Key_Return);
            else if (accept == QLatin1String("menu")) {
                chooseFromPopup(1);
                rightClick(ui.grid->viewport());
            } else
                doubleClickCell(*d, doubleClickRow, accept == QLatin1String("double") ? 2 : 0);
            QVERIFY(!d->isVisible());
        });
        // Keys(...) turns an empty list into an optional that has a value, which is not equal to
        // the nullopt of a cancelled lookup.
        QCOMPARE(run.result, Keys(keys));
        QVERIFY(recordIsReset(d->parameters));
        QVERIFY(!d->rows.isOpen());
    }

    void doubleClickOnAnEmptyGridDoesNothing()
    {
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, kGeneric);
        const Driven run = openDriven(*d, [&] {
            typeSearch(*d, QStringLiteral("zzz"));
            r11::test::doubleClick(ui.grid->viewport(), QPoint(60, 10));
            QVERIFY(d->isVisible());
            QTest::mouseClick(ui.cancelButton, Qt::LeftButton);
        });
        QCOMPARE(run.result, std::nullopt);
    }

    void singleSelectionGivesTheCurrentRowsFirstColumn()
    {
        auto d = dialog();
        ask(*d, kSingle, false);
        // The click lands on the name in row 6, yet the result is "7", the ID in the first column,
        // not "Fraldinha".
        const Driven run = openDriven(*d, [&] { doubleClickCell(*d, 6, 2); });
        QCOMPARE(run.result, Keys(QStringList {"7"}));
    }

    void bulkCommandsWalkTheDisplayOrder_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("keys");
        // Ticked first: rows 1 and 6 (keys 2 and 7).
        QTest::newRow("select all") << "tickAllButton" << QStringList {"1", "2", "3", "4", "5", "6", "7", "8"};
        QTest::newRow("deselect all") << "untickAllButton" << QStringList {};
        QTest::newRow("invert") << "invertTicksButton" << QStringList {"1", "3", "4", "5", "6", "8"};
    }
    void bulkCommandsWalkTheDisplayOrder()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, keys);
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, kGeneric);
        const Driven run = openDriven(*d, [&] {
            clickTitle(*d, 2); // by name: Alcatra, Contrafilé, Costela, Cupim, Fraldinha, Lagarto, Pão, picanha
            clickTitle(*d, 2); // descending
            // clickCell takes the record's row, not its place on screen: row 1 is still
            // Contrafilé, key 2, though the descending sort shows it next to last.
            clickCell(*d, 1, 0);
            clickCell(*d, 6, 0);
            clickCell(*d, 4, 2); // the current row, remembered by the command
            // Made after the ticking clicks, so that it records the signals of the bulk command
            // alone.
            QSignalSpy posted(&d->rows, &data::Dataset::rowChanged);
            QTest::mouseClick(d->findChild<QToolButton *>(button), Qt::LeftButton);
            QList<int> walked;
            for (const QList<QVariant> &signal : posted)
                walked << signal.at(0).toInt();
            QList<int> display;
            for (int shown = 0; shown < 8; ++shown)
                display << ui.grid->rowAtDisplay(shown);
            // All eight rows are expected, once each and in display order, so a row whose tick
            // already has the wanted state is posted too.
            QCOMPARE(walked, display);
            QCOMPARE(display.first(), 5); // picanha first when descending: the walk did follow the sort
            QCOMPARE(d->rows.recNo(), 4);
            // The grid may take up the restored row a little later than the dataset, so this
            // waits. Row 4 is Pão D'Água, display row 1 in this order.
            QTRY_COMPARE(ui.grid->currentIndex().row(), ui.grid->displayRowOf(4));
            QTest::mouseClick(ui.okButton, Qt::LeftButton);
        });
        // The sort changes the walk but not the result: the keys still come back by ID, the order
        // of the statement.
        QCOMPARE(run.result, Keys(keys));
    }

    void preparationErrorsGiveNothingQuietly_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("connected");
        QTest::newRow("an empty statement") << "" << true << true;
        QTest::newRow("a statement the database refuses") << "select from where" << true << true;
        // Together with the counts that open in columnCountsAtTheLimitOpen, this row and the next
        // put the limit at ten columns besides SEL, with or without ticks.
        QTest::newRow("twelve columns, multi-selection") << columns(12, true) << true << true;
        QTest::newRow("eleven columns, single selection") << columns(11, false) << false << true;
        QTest::newRow("no connection") << kGeneric << true << false;
    }
    void preparationErrorsGiveNothingQuietly()
    {
        QFETCH(QString, sql);
        QFETCH(bool, multi);
        QFETCH(bool, connected);
        MessageRecorder messages;
        auto d = dialog();
        if (!connected)
            d->setConnection(nullptr);
        ask(*d, sql, multi);
        // openDriven's timer can fire only in an event loop, so a lookup that returns without
        // opening the dialog leaves shown false; the script has nothing to do.
        const Driven run = openDriven(*d, [] {});
        QVERIFY(!run.shown);
        QCOMPARE(run.result, std::nullopt);
        QVERIFY(messages.messages.isEmpty());
        QVERIFY(recordIsReset(d->parameters));
        QVERIFY(!d->rows.isOpen());
    }

    void columnCountsAtTheLimitOpen_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("multi");
        QTest::newRow("eleven columns, multi-selection") << columns(11, true) << true;
        QTest::newRow("ten columns, single selection") << columns(10, false) << false;
    }
    void columnCountsAtTheLimitOpen()
    {
        QFETCH(QString, sql);
        QFETCH(bool, multi);
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, sql, multi);
        // The last column is not ATIVO, so it must not be taken for the flag, and that slot stays
        // hidden even with the columns at the limit.
        const Driven run = openDriven(*d, [&] { QVERIFY(ui.grid->isColumnHidden(SearchDialog::ActiveFlagSlot)); });
        QVERIFY(run.shown);
    }

    void aSearchErrorShowsTheDatabasesMessage_data()
    {
        QTest::addColumn<QString>("sql");
        // In both rows the text contains ATIVO, so the filter panel comes up, but the statement
        // has no such column. The condition the dialog adds outside the subquery then fails in the
        // database.
        QTest::newRow("ATIVO only in a WHERE clause")
            << R"(select 0 SEL, ID "Código", NOME "Nome" from PRODUTO where ATIVO in (0, 1))";
        QTest::newRow("ATIVO inside a longer word")
            << R"(select 0 SEL, ID "Código", NOME "Nome" from PRODUTO where 'INATIVOS' <> '')";
    }
    void aSearchErrorShowsTheDatabasesMessage()
    {
        QFETCH(QString, sql);
        MessageRecorder messages;
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, sql);
        // The expected text comes from the database itself: this is the wrapped statement for an
        // empty search with "Ativo" ticked, run once directly, so the test does not depend on the
        // wording of the SQLite driver.
        const QString expected = databaseMessage(db_->connection,
            QStringLiteral("SELECT T.* FROM (%1) T WHERE Upper(\"Nome\") LIKE '%' AND ATIVO = 1").arg(sql));
        QVERIFY(!expected.isEmpty());
        const Driven run = openDriven(*d, [&] {
            QVERIFY(ui.activeFilterPanel->isVisible()); // detected in the text
            QCOMPARE(messages.messages.size(), 1); // the opening search failed
            QCOMPARE(messages.messages.at(0).kind, widgets::MessageKind::Error);
            QCOMPARE(messages.messages.at(0).text, expected);
            QVERIFY(d->isVisible());
            QCOMPARE(ui.grid->model()->rowCount(), 0);
            // The wait cursor has to be taken back on the failure path too, or it would stay over
            // the whole application.
            QVERIFY(!QGuiApplication::overrideCursor());
            typeSearch(*d, QStringLiteral("a"));
            QCOMPARE(messages.messages.size(), 2); // every search fails the same way
            QVERIFY(d->isVisible());
            QTest::mouseClick(ui.okButton, Qt::LeftButton);
        });
        QCOMPARE(run.result, Keys(QStringList {}));
    }

    void neitherSituationTickedKeepsTheRows()
    {
        MessageRecorder messages;
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, kWithFlag);
        openDriven(*d, [&] {
            // The opening search runs with "Ativo" alone ticked, so 3 and 4 are missing.
            QCOMPARE(keysShown(*d), (QStringList {"1", "2", "5", "6", "7", "8"}));
            // Made once the opening search is done, so a count of 0 means that neither the click
            // nor the typed text ran a new one.
            QSignalSpy searches(&d->rows, &data::Dataset::opened);
            QTest::mouseClick(ui.activeBox, Qt::LeftButton); // the last one ticked goes
            QCOMPARE(messages.messages.size(), 1);
            QCOMPARE(messages.messages.at(0).kind, widgets::MessageKind::Information);
            QCOMPARE(
                messages.messages.at(0).text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
            QCOMPARE(searches.count(), 0);
            QCOMPARE(keysShown(*d), (QStringList {"1", "2", "5", "6", "7", "8"}));
            typeSearch(*d, QStringLiteral("a")); // the same for a typed search
            QCOMPARE(messages.messages.size(), 2);
            QCOMPARE(searches.count(), 0);
        });
    }

    void anySearchDropsEveryTick()
    {
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, kWithFlag);
        openDriven(*d, [&] {
            clickCell(*d, 0, 0);
            QVERIFY(ui.grid->gridModel()->isTicked(0));
            QTest::mouseClick(ui.inactiveBox, Qt::LeftButton);
            // Product 1 is active and still matches with both boxes ticked, so it is back in row
            // 0, where a tick kept by row number would show.
            for (int row = 0; row < d->rows.recordCount(); ++row)
                QVERIFY(!ui.grid->gridModel()->isTicked(row));
        });
    }

    void readingAfterOkFailsGivesTheListSoFar()
    {
        MessageRecorder messages;
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, kSingle, true); // multi-selection over rows without SEL
        const Driven run = openDriven(*d, [&] { QTest::mouseClick(ui.okButton, Qt::LeftButton); });
        // OK was pressed, so the result is a list and not nullopt; the failure to read leaves it
        // without a key and shows no message.
        QCOMPARE(run.result, Keys(QStringList {}));
        QVERIFY(messages.messages.isEmpty());
        QVERIFY(recordIsReset(d->parameters));
    }

    void whatCarriesOverToTheNextLookup()
    {
        auto d = dialog();
        const Controls ui(*d);
        ask(*d, kWithFlag);
        openDriven(*d, [&] {
            QTest::mouseClick(ui.exactCaseOption, Qt::LeftButton);
            // With exact case "ra" is found in Alcatra, Contrafilé and Fraldinha, which are
            // active: keys 1, 2 and 7.
            typeSearch(*d, QStringLiteral("ra"));
            QCOMPARE(keysShown(*d), (QStringList {"1", "2", "7"}));
            QTest::mouseClick(ui.cancelButton, Qt::LeftButton);
        });
        QVERIFY(recordIsReset(d->parameters));
        QVERIFY(ui.grid->isColumnHidden(3));

        ask(*d, kGeneric); // another caller, another statement
        openDriven(*d, [&] {
            QCOMPARE(ui.searchBox->text(), QStringLiteral("ra"));
            // The old text is kept but selected, so typing replaces it.
            QCOMPARE(ui.searchBox->selectedText(), QStringLiteral("ra"));
            QVERIFY(ui.exactCaseOption->isChecked());
            QCOMPARE(keysShown(*d), (QStringList {"1", "2", "7"})); // the opening search used the old text
            QVERIFY(!ui.grid->isColumnHidden(3)); // hidden before, filled now
            QVERIFY(ui.activeFilterPanel->isHidden());
            QVERIFY(ui.activeBox->isChecked());
        });
    }
};

QTEST_MAIN(tst_Lookup)
#include "tst_lookup.moc"

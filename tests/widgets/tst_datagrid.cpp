/*
 * Checks a grid and its model by binding them to a small in-memory dataset, sending real clicks
 * and keys, and reading the outcome from the dataset, the grid or the painted pixels. Rows carry
 * two numberings: the dataset's own, which cellRect, currentRow and recNo use, and the display
 * position, which differs once the grid is sorted. Fixture loads the dataset, attaches it, binds
 * the slots and shows the window in that order, so that a test can click or grab at once. The
 * dataset is shared by pointer and holds the current row and the ticks, so a change made on either
 * side has to show on the other.
 */
#include "data/dataset.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace r11;
using namespace r11::data;
using namespace r11::widgets;

namespace {

ColumnInfo col(const char *name, FieldType type)
{
    ColumnInfo c;
    // Column names are decoded as UTF-8, because the tests bind accented names such as "Código".
    c.name = QString::fromUtf8(name);
    c.type = type;
    return c;
}

// SEL, a key, a name with a null and an accent, and the active flag: the
// shape of a lookup result. Names sort differently from keys on purpose.
void fillLots(Dataset &ds, FieldType selType = FieldType::Int64)
{
    // reset comes first and finishLoading last; tests call this function again after close() to
    // stand for a reload.
    ds.reset({col("SEL", selType), col("Código", FieldType::Int64), col("Descrição", FieldType::String),
        col("ATIVO", FieldType::Int64)});
    // The zero has to be of the column's own type, so that a text SEL starts with the text "0" and
    // the click test can compare types before and after.
    const QVariant zero = selType == FieldType::String ? QVariant(QStringLiteral("0")) : QVariant(qlonglong(0));
    ds.appendRow({zero, qlonglong(30), QStringLiteral("Câmara fria"), qlonglong(1)});
    ds.appendRow({zero, qlonglong(10), QStringLiteral("Antecâmara"), qlonglong(0)});
    // The null name sits in the middle of the result, so sorting by name has to move it to the
    // front.
    ds.appendRow({zero, qlonglong(20), QVariant(), qlonglong(1)});
    ds.appendRow({zero, qlonglong(40), QStringLiteral("Boxe"), qlonglong(1)});
    ds.finishLoading();
}

// Binds the slots that the tests refer to by number: 0 the tick, 1 the key, 2 the name, 10 the
// flag.
void bindLots(DataGrid &grid)
{
    // This name and the next differ in case from the columns "SEL" and "Código"; the titles test
    // relies on the binding finding them all the same.
    grid.setSlotField(0, QStringLiteral("sel"));
    grid.setSlotField(1, QStringLiteral("CÓDIGO"));
    grid.setSlotField(2, QStringLiteral("Descrição"));
    // Nothing here hides slot 10, yet hiddenSlotsComeBackWhenShown expects it hidden: the tests
    // count on the grid keeping it out of view from the start.
    grid.setSlotField(10, QStringLiteral("ATIVO"));
    for (int slot = 3; slot < 10; ++slot)
        grid.setSlotVisible(slot, false);
}

// Gives the dataset row at each display position, top to bottom, without moving the current row.
QList<int> displayOrder(const DataGrid &grid)
{
    QList<int> rows;
    for (int d = 0; d < grid.gridModel()->rowCount(); ++d)
        rows.append(grid.rowAtDisplay(d));
    return rows;
}

// Steps through the rows as a user of the grid would and so moves the current row. The list is
// empty when gotoFirst finds no row; otherwise the grid is left on the last row in display order,
// which the sorting test uses right after.
QList<int> walk(DataGrid &grid)
{
    QList<int> rows;
    for (bool moved = grid.gotoFirst(); moved; moved = grid.gotoNext())
        rows.append(grid.currentRow());
    return rows;
}

} // namespace

class tst_DataGrid : public QObject {
    Q_OBJECT

    struct Fixture {
        // The grid keeps a pointer to the dataset, so the dataset is declared first: members are
        // destroyed in reverse order and the grid goes before the data it shows.
        Dataset ds;
        DataGrid grid;
        Fixture(FieldType selType = FieldType::Int64)
        {
            fillLots(ds, selType);
            grid.setDataset(&ds);
            bindLots(grid);
            // The height leaves an empty strip under the four rows, which the double click on the
            // empty area needs.
            grid.resize(400, 200);
            grid.show();
            // Cell rectangles, clicks and grabs depend on a laid out window, hence the wait and
            // the pass through the event queue.
            QVERIFY(QTest::qWaitForWindowExposed(&grid));
            QCoreApplication::processEvents();
        }
    };

private slots:
    // The tester is attached while the model is still empty, so it watches each step: attaching,
    // loading, binding, ticking, closing and loading again.
    void modelPassesTheTesterThroughReloadsTicksAndBindings()
    {
        Dataset ds;
        DataGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataset(&ds);
        fillLots(ds);
        model.setSlotField(0, QStringLiteral("SEL"));
        model.setSlotField(2, QStringLiteral("Descrição"));
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(model.setData(model.index(1, 0), int(Qt::Checked), Qt::CheckStateRole));
        QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Closing the dataset has to empty the model at once, before any new load.
        ds.close();
        QCOMPARE(model.rowCount(), 0);
        fillLots(ds);
        // Binding a slot to an empty name unbinds it: the row is still there, but the cell gives
        // an invalid QVariant.
        model.setSlotField(2, QString());
        QCOMPARE(model.index(0, 2).data(), QVariant());
    }

    void sortedProxyPassesTheTester()
    {
        Fixture f;
        // Sorting puts a new model on the view, so the tester must be created after it; otherwise
        // it would watch a model the view no longer uses.
        f.grid.sortBySlot(2, Qt::AscendingOrder);
        QAbstractItemModelTester tester(f.grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.ds.close();
        fillLots(f.ds);
        QCOMPARE(f.grid.model()->rowCount(), 4);
    }

    void slotsShowTheirBoundColumnWithCentredTitles_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textOfFirstRow");
        QTest::newRow("bound by name without regard to case; the title is the field's own name")
            << 1 << QStringLiteral("Código") << QStringLiteral("30");
        QTest::newRow("text column") << 2 << QStringLiteral("Descrição") << QStringLiteral("Câmara fria");
        QTest::newRow("hidden flag slot still has its text") << 10 << QStringLiteral("ATIVO") << QStringLiteral("1");
        QTest::newRow("unbound slot is empty") << 5 << QString() << QString();
    }
    void slotsShowTheirBoundColumnWithCentredTitles()
    {
        QFETCH(int, slot);
        QFETCH(QString, title);
        QFETCH(QString, textOfFirstRow);
        Fixture f;
        QCOMPARE(f.grid.slotTitle(slot), title);
        QCOMPARE(f.grid.model()->headerData(slot, Qt::Horizontal).toString(), title);
        QCOMPARE(f.grid.model()->headerData(slot, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::Alignment(Qt::AlignCenter));
        // The text is asked of the grid's own model and not of the view, so slot 10 answers
        // although its column is hidden.
        QCOMPARE(f.grid.gridModel()->slotText(0, slot), textOfFirstRow);
    }

    void ownTitlesReplaceTheFieldNameUntilCleared()
    {
        Fixture f;
        // An empty title counts as a title: slot 0 then shows nothing instead of "SEL". Only
        // clearSlotTitle brings the field name back.
        f.grid.setSlotTitle(0, QString());
        f.grid.setSlotTitle(2, QStringLiteral("Nome"));
        QCOMPARE(f.grid.slotTitle(0), QString());
        QCOMPARE(f.grid.slotTitle(2), QStringLiteral("Nome"));
        f.grid.clearSlotTitle(2);
        QCOMPARE(f.grid.slotTitle(2), QStringLiteral("Descrição"));
        // With its own title cleared, the slot takes the name of whichever field is bound to it,
        // and its text changes as well: row 1 has the flag 0.
        f.grid.setSlotField(2, QStringLiteral("ATIVO"));
        QCOMPARE(f.grid.slotTitle(2), QStringLiteral("ATIVO"));
        QCOMPARE(f.grid.gridModel()->slotText(1, 2), QStringLiteral("0"));
    }

    void clickingTheTickCellStoresOneAndZeroInTheFieldsType_data()
    {
        QTest::addColumn<int>("selType");
        QTest::addColumn<QVariant>("ticked");
        QTest::addColumn<QVariant>("unticked");
        QTest::newRow("numeric SEL keeps numbers")
            << int(FieldType::Int64) << QVariant(qlonglong(1)) << QVariant(qlonglong(0));
        QTest::newRow("text SEL gets the texts")
            << int(FieldType::String) << QVariant(QStringLiteral("1")) << QVariant(QStringLiteral("0"));
    }
    void clickingTheTickCellStoresOneAndZeroInTheFieldsType()
    {
        QFETCH(int, selType);
        QFETCH(QVariant, ticked);
        QFETCH(QVariant, unticked);
        Fixture f {FieldType(selType)};
        // cellRect takes the dataset row first and the slot second.
        QRect cell = f.grid.cellRect(2, 0);
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(3, 3)); // off the box itself
        QCOMPARE(f.ds.valueAt(2, 0), ticked);
        // A click on a tick cell does two things: it toggles the value and makes that row the
        // current one.
        QCOMPARE(f.ds.recNo(), 2);
        QVERIFY(f.grid.gridModel()->isTicked(2));
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(f.ds.valueAt(2, 0), unticked);
        // A click on a data cell only moves the current row.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.cellRect(3, 2).center());
        QCOMPARE(f.ds.recNo(), 3);
        QCOMPARE(f.ds.valueAt(3, 0), unticked);
        // Space goes to the grid itself and ticks the current row, even though the click before it
        // was on slot 2.
        QTest::keyClick(&f.grid, Qt::Key_Space); // from the name cell
        QCOMPARE(f.ds.valueAt(3, 0), ticked);
    }

    void sortingByATitleChangesOnlyTheDisplayOrder_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("slot");
        // The expected order lists dataset rows by display position. The keys are 30, 10, 20, 40,
        // so ascending gives rows 1, 2, 0, 3.
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("unsorted: result order") << 0 << 1 << QList<int> {0, 1, 2, 3};
        QTest::newRow("by key ascending") << 1 << 1 << QList<int> {1, 2, 0, 3};
        QTest::newRow("second click: descending") << 2 << 1 << QList<int> {3, 0, 2, 1};
        // Row 2 has the null name, then come Antecâmara (1), Boxe (3) and Câmara fria (0).
        QTest::newRow("by name: null first, accents in place") << 1 << 2 << QList<int> {2, 1, 3, 0};
    }
    void sortingByATitleChangesOnlyTheDisplayOrder()
    {
        QFETCH(int, clicks);
        QFETCH(int, slot);
        QFETCH(QList<int>, order);
        Fixture f;
        QHeaderView *header = f.grid.horizontalHeader();
        // The middle of the title, well away from the section's edges, where a press would begin a
        // resize.
        const QPoint title(header->sectionViewportPosition(slot) + header->sectionSize(slot) / 2, header->height() / 2);
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(f.grid.isSorted(), clicks > 0);
        QCOMPARE(displayOrder(f.grid), order);
        // walk must follow the display order too, and it ends on the last row; the next two checks
        // depend on that.
        QCOMPARE(walk(f.grid), order);
        QCOMPARE(f.grid.gotoNext(), false); // at the last row in display order
        QCOMPARE(f.grid.currentRow(), order.last());
        QCOMPARE(f.ds.valueAt(1, 1), QVariant(qlonglong(10))); // the rows themselves stay in result order
    }

    void reloadKeepsTheSortAndClearSortGoesBackToResultOrder()
    {
        Fixture f;
        f.grid.sortBySlot(1, Qt::DescendingOrder);
        // The dataset is emptied and filled again under an active sort; the new rows must come out
        // by descending key without another call to sortBySlot.
        f.ds.close();
        fillLots(f.ds);
        QCOMPARE(displayOrder(f.grid), (QList<int> {3, 0, 2, 1}));
        // The current row is chosen before the sort is dropped, to see that only the order changes
        // and row 2 stays current.
        f.ds.setRecNo(2);
        f.grid.clearSort();
        QCOMPARE(displayOrder(f.grid), (QList<int> {0, 1, 2, 3}));
        QCOMPARE(f.grid.currentRow(), 2);
    }

    // All ticks are 0 when the grid is sorted by them. The first row shown then gets a 1, which
    // would send it to the bottom if the sort were applied again, away from the user's pointer.
    void ticksDoNotReorderASortedGrid()
    {
        Fixture f;
        f.grid.sortBySlot(0, Qt::AscendingOrder);
        const QList<int> before = displayOrder(f.grid);
        QVERIFY(f.grid.gotoFirst());
        f.ds.edit();
        f.ds.setValue(QStringLiteral("SEL"), 1);
        f.ds.post();
        QCOMPARE(displayOrder(f.grid), before);
    }

    void emptyGridHasNoRowToMoveTo()
    {
        Dataset ds;
        ds.reset({col("SEL", FieldType::Int64)});
        ds.finishLoading();
        DataGrid grid;
        grid.setDataset(&ds);
        QCOMPARE(grid.gotoFirst(), false);
        QCOMPARE(grid.gotoNext(), false);
        // -1 stands for no current row.
        QCOMPARE(grid.currentRow(), -1);
    }

    void viewAndDatasetShareTheCurrentRow()
    {
        Fixture f;
        f.grid.sortBySlot(1, Qt::AscendingOrder);
        // The move is made on the dataset; the view may follow a little later, hence the retrying
        // comparison.
        f.ds.setRecNo(3);
        QTRY_COMPARE(f.grid.currentIndex().row(), f.grid.displayRowOf(3));
        // Selection is held by display position, so the dataset row is translated with
        // displayRowOf first.
        QVERIFY(f.grid.selectionModel()->isRowSelected(f.grid.displayRowOf(3), {}));
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.cellRect(1, 2).center());
        QCOMPARE(f.ds.recNo(), 1);
        QTest::keyClick(f.grid.viewport(), Qt::Key_Down); // display order: row 1 (key 10) then row 2 (key 20)
        QCOMPARE(f.ds.recNo(), 2);
    }

    void doubleClickIsReportedOnRowsAndOnTheEmptyArea()
    {
        Fixture f;
        QSignalSpy spy(&f.grid, &DataGrid::gridDoubleClicked);
        r11::test::doubleClick(f.grid.viewport(), f.grid.cellRect(1, 2).center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f.ds.recNo(), 1);
        // Five pixels above the bottom edge there is no row, but the signal must still come.
        r11::test::doubleClick(f.grid.viewport(), QPoint(10, f.grid.viewport()->height() - 5));
        QCOMPARE(spy.count(), 2);
    }

    // The second click of a double click on the button that opened the grid's
    // window lands on a row: it chose a lot the user never picked.
    void aDoubleClickBegunElsewhereIsNoChoice()
    {
        Fixture f;
        QSignalSpy spy(&f.grid, &DataGrid::gridDoubleClicked);
        r11::test::doubleClick(f.grid.viewport(), f.grid.cellRect(3, 0).center(), true); // on a row's tick
        QCOMPARE(spy.count(), 0);
        // The tick under the pointer must not change either, not just the signal stay away.
        QVERIFY(!f.grid.gridModel()->isTicked(3));
        // Shown again, a double click of the grid's own counts.
        f.grid.hide();
        f.grid.show();
        r11::test::doubleClick(f.grid.viewport(), f.grid.cellRect(2, 2).center());
        QCOMPARE(spy.count(), 1);
    }

    void paintHookSetsColoursFromAnotherSlotAndTheSelectedRow()
    {
        Fixture f;
        QList<DataGrid::CellPaint> seen;
        f.grid.setCellPaintHandler([&](DataGrid::CellPaint &cell) {
            // The cell is copied before the handler changes it, so the checks at the end see what
            // the grid passed in.
            seen.append(cell);
            if (cell.selectedRow) {
                cell.textColor = Qt::white;
                cell.background = QColor(10, 36, 106);
            } else if (cell.slotText(10) != QLatin1String("1")) {
                cell.background = QColor(255, 200, 200);
            }
        });
        f.ds.setRecNo(2);
        QTRY_COMPARE(f.grid.currentIndex().row(), 2);
        const QImage image = f.grid.viewport()->grab().toImage();
        // Samples two pixels inside the top right corner of the cell, where the background shows
        // rather than the text.
        auto colourAt = [&](int row, int slot) {
            const QRect r = f.grid.cellRect(row, slot);
            return QColor(image.pixel(r.right() - 2, r.top() + 2));
        };
        QCOMPARE(colourAt(2, 2), QColor(10, 36, 106)); // selected row
        QCOMPARE(colourAt(1, 2), QColor(255, 200, 200)); // flag 0
        // Row 0 is neither selected nor flagged 0, so the handler leaves it alone and the
        // palette's base colour must remain.
        QCOMPARE(colourAt(0, 2), QColor(f.grid.palette().color(QPalette::Base)));
        bool sawSelected = false;
        for (const DataGrid::CellPaint &cell : seen) {
            QCOMPARE(cell.selectedRow, cell.row == 2);
            sawSelected |= cell.selectedRow;
        }
        // Without this the loop above would also pass if no cell of the selected row had been
        // painted.
        QVERIFY(sawSelected);
    }

    void theTickOfTheHighlightedRowStandsOutOfItsBox()
    {
        Fixture f;
        f.grid.setCellPaintHandler([](DataGrid::CellPaint &cell) {
            if (cell.selectedRow) {
                cell.textColor = Qt::white;
                cell.background = QColor(10, 36, 106);
            }
        });
        const QRect cell = f.grid.cellRect(2, 0);
        // Pending events are handled first, so that the picture shows the state after the last
        // click.
        auto tickCell = [&] {
            QCoreApplication::processEvents();
            return f.grid.viewport()->grab(cell).toImage();
        };
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(f.grid.gridModel()->isTicked(2));
        QCOMPARE(f.ds.recNo(), 2); // the ticked row is the highlighted one
        const QImage ticked = tickCell();
        // The second picture is taken with the same row still highlighted, so the two differ only
        // by the tick.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(!f.grid.gridModel()->isTicked(2));
        const QImage unticked = tickCell();
        // Where the tick is drawn, it differs from the empty box by far.
        int tickPixels = 0;
        // Grey levels run from 0 to 255. A white tick on a light box would change pixels only
        // slightly, so the largest difference is required to exceed 150.
        int strongest = 0;
        for (int y = 0; y < ticked.height(); ++y)
            for (int x = 0; x < ticked.width(); ++x) {
                const int a = qGray(ticked.pixel(x, y));
                const int b = qGray(unticked.pixel(x, y));
                if (a != b) {
                    ++tickPixels;
                    strongest = qMax(strongest, qAbs(a - b));
                }
            }
        QVERIFY(tickPixels > 4);
        QVERIFY2(strongest > 150, qPrintable(QStringLiteral("tick against box: %1 grey levels").arg(strongest)));
    }

    void columnWidthsSharedOrSizedToContent()
    {
        Fixture f;
        f.grid.resize(600, 200);
        f.grid.setSharedColumnWidths(true);
        QHeaderView *header = f.grid.horizontalHeader();
        QCOMPARE(header->sectionSize(0), DataGrid::kTickWidth);
        // Shared widths fill the viewport exactly, with the tick column kept at its fixed width;
        // the layout may follow the resize later.
        QTRY_COMPARE(header->length(), f.grid.viewport()->width());
        f.grid.setSharedColumnWidths(false);
        QCOMPARE(header->sectionSize(0), DataGrid::kTickWidth);
        QVERIFY(header->sectionSize(1) >= 50); // short numbers, still at least 50
        const int nameWidth = f.grid.fontMetrics().horizontalAdvance(QStringLiteral("Câmara fria"));
        QVERIFY(header->sectionSize(2) > nameWidth);
        // Sized to content, the columns need less than the 600 pixels, and the rest stays empty.
        QVERIFY(header->length() < f.grid.viewport()->width());
    }

    void hiddenSlotsComeBackWhenShown()
    {
        Fixture f;
        QVERIFY(f.grid.isColumnHidden(10));
        QVERIFY(f.grid.isColumnHidden(3));
        f.grid.setSlotVisible(3, true);
        f.grid.setSlotVisible(1, false);
        f.grid.sortBySlot(2, Qt::AscendingOrder); // a new model on the view keeps the slots' visibility
        QVERIFY(!f.grid.isColumnHidden(3));
        QVERIFY(f.grid.isColumnHidden(1));
        QVERIFY(f.grid.isColumnHidden(10));
    }
};

QTEST_MAIN(tst_DataGrid)
#include "tst_datagrid.moc"

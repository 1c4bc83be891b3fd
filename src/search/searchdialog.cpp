/*
 * Runs a lookup statement in a modal dialog and returns the keys of the rows chosen. The caller
 * fills parameters and calls chooseKeys, which opens the bare lookup to learn its columns, lays
 * out the grid and the search boxes, runs the dialog and reads the keys while the rows are still
 * open. Every search wraps the lookup as a subquery and adds a condition on one of its result
 * columns. The flags showing_ and updatingActiveFilter tell search when a single hit must not
 * close the dialog. In multiple selection the ticks live in the rows' own SEL column, with the key
 * in the column after it.
 */
#include "searchdialog.h"

#include "base/errors.h"
#include "base/texts.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/waitcursor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>

namespace r11::search {

// Null until a dialog is assigned, so users of this pointer have to test it first.
SearchDialog *searchDialog = nullptr;

namespace {

const QString kTickColumn = QStringLiteral("SEL");
const QString kActiveFlag = QStringLiteral("ATIVO");
// Both markers are SQL comments, so a statement in which they are still unfilled runs as it
// stands.
const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
const QString kOrderByMarker = QStringLiteral("/* Clausula ORDER BY */");
const QString kChooseAState = QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");

// A quote inside the name is doubled, as SQL asks: A"B becomes "A""B". Quoting also lets a column
// title with blanks or reserved words stand in the condition.
QString quotedIdentifier(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

bool isTicked(const QVariant &sel)
{
    return displayText(sel) == QLatin1String("1");
}

} // namespace

SearchDialog::SearchDialog(data::Connection *connection, QWidget *parent) : QDialog(parent)
{
    createControls();
    connectHandlers();
    setConnection(connection);
    resetParameters();
}

SearchDialog::~SearchDialog()
{
    // The grid outlives these members (children go last): it lets go of the rows first.
    grid->setDataset(nullptr);
    // The rows work on query_ through a plain pointer, so they are closed and detached while the
    // statement still exists.
    rows.close();
    rows.setQuery(nullptr);
}

// The rows are closed before the old statement is replaced, since they read from it. A null
// connection is allowed and leaves no statement; restoreBaseStatement then throws.
void SearchDialog::setConnection(data::Connection *connection)
{
    rows.close();
    connection_ = connection;
    query_ = connection ? std::make_unique<data::Statement>(*connection) : nullptr;
    rows.setQuery(query_.get());
}

// Field and operator are counted from 1, and prepare subtracts 1: the defaults 2 and 3 select
// entry 1 of the column box and entry 2 of the operator box.
void SearchDialog::resetParameters()
{
    parameters.sql.clear();
    parameters.defaultField = 2;
    parameters.defaultOperator = 3;
    parameters.activeFlagColumn.clear();
    parameters.multiSelection = false;
}

// Gives the comparison text and the value to bind separately, so a quote in the value needs no
// escaping. For " AB " the value is "AB%" with Iniciado, "%AB" with Finalizado and "%AB%" with
// Contendo. Operators from position 3 of kOperators on are used as they are, with the trimmed
// value. An unknown name gives an empty condition.
SearchCondition SearchDialog::condition(const QString &operatorName, const QString &value)
{
    const QString v = trimBlanksAndControls(value); // as the search box's value is meant
    const QString like = QStringLiteral("LIKE :") + kValueParameter;
    if (operatorName == QLatin1String("Iniciado"))
        return {like, v + QLatin1Char('%')};
    if (operatorName == QLatin1String("Finalizado"))
        return {like, QLatin1Char('%') + v};
    if (operatorName == QLatin1String("Contendo"))
        return {like, QLatin1Char('%') + v + QLatin1Char('%')};
    if (kOperators.indexOf(operatorName) >= 3)
        return {operatorName + QStringLiteral(" :") + kValueParameter, v};
    return {};
}

// --- chooseKeys ----------------------------------------------------------------

std::optional<QStringList> SearchDialog::chooseKeys()
{
    try {
        prepare();
    } catch (const std::exception &) {
        // A lookup that cannot be prepared gives nothing back, quietly.
        resetParameters();
        rows.close();
        return std::nullopt;
    }
    std::optional<QStringList> result;
    if (exec() == QDialog::Accepted) {
        QStringList list;
        try {
            // The list is filled by reference and not returned, so that keys added before an
            // exception are kept.
            readKeys(list);
        } catch (const std::exception &) {
            // The keys read so far are the answer.
        }
        resetParameters();
        result = std::move(list);
    }
    rows.close();
    return result;
}

void SearchDialog::prepare()
{
    SearchParameters &p = parameters;
    const bool multi = p.multiSelection;
    grid->setSlotVisible(TickSlot, multi);
    tickBar->setVisible(multi);
    // A lookup that mentions ATIVO gets the state filter without the caller asking for it. A
    // column named by the caller wins; it must be in upper case, because the column names are
    // upper-cased before they are compared with it below.
    if (p.activeFlagColumn.isEmpty() && p.sql.toUpper().contains(kActiveFlag))
        p.activeFlagColumn = kActiveFlag;
    activeFilterPanel->setVisible(!p.activeFlagColumn.isEmpty());
    // isHidden tells what was set on the panel itself; isVisible would be false here in any case
    // while the dialog is not yet on screen.
    if (!activeFilterPanel->isHidden())
        grid->setSlotField(ActiveFlagSlot, p.activeFlagColumn);

    // The lookup runs once unfiltered, because the column names used below come from its open
    // rows.
    openBaseStatement();

    searchPanel->show();
    findButton->show();
    findAction->setEnabled(true);

    columnBox->clear();
    columnBox->addItems(rows.columnNames());
    int flagEntry = -1, tickEntry = -1;
    for (int i = 0; i < columnBox->count(); ++i) {
        const QString name = columnBox->itemText(i);
        if (name.toUpper() == p.activeFlagColumn)
            flagEntry = i;
        // With multiple selection SEL comes first and takes slot 0, so the data starts at slot 1.
        // Without it everything moves up by one, and the data again starts at slot 1.
        const int slot = multi ? i : i + 1;
        if (slot >= widgets::DataGrid::kSlotCount)
            throw Error(QStringLiteral("O resultado da pesquisa tem colunas demais (%1).").arg(columnBox->count()));
        if (multi && name.toUpper() == kTickColumn)
            tickEntry = i;
        grid->setSlotField(slot, name);
    }
    if (flagEntry >= 0)
        columnBox->removeItem(flagEntry);

    // The flag entry is already gone from the count. For SEL, ID, NAME, ATIVO with multiple
    // selection n is 3 and slots 1 and 2 are shown; ATIVO in slot 3 stays hidden. This counts on
    // the flag being the lookup's last column.
    const int n = columnBox->count();
    const int lastShown = multi ? n - 1 : n;
    for (int slot = 1; slot <= LastDataSlot; ++slot)
        grid->setSlotVisible(slot, slot <= lastShown);
    if (multi)
        grid->setSlotTitle(TickSlot, QString());
    grid->setSharedColumnWidths(n <= 3);

    if (tickEntry >= 0)
        columnBox->removeItem(tickEntry); // its position from before the flag entry went: SEL comes first

    // Positions refer to the column box after SEL and the flag have been removed: for SEL, ID,
    // NAME the default 2 means NAME. A value that is no number converts to 0 and, like one out of
    // range, leaves the box without a choice.
    const int field = p.defaultField.toInt() - 1;
    const int op = p.defaultOperator.toInt() - 1;
    columnBox->setCurrentIndex(field >= 0 && field < columnBox->count() ? field : -1);
    operatorBox->setCurrentIndex(op >= 0 && op < operatorBox->count() ? op : -1);
}

void SearchDialog::readKeys(QStringList &list)
{
    if (!rows.isOpen())
        return; // a failed search left no rows: nothing was chosen
    // Without ticks the answer is the first column of the current row, so the grid's position is
    // the choice.
    if (!parameters.multiSelection) {
        list.append(displayText(rows.value(0)));
        return;
    }
    rows.first();
    // A single row is taken even when it is not ticked, since search accepts the dialog by itself
    // when one row is left.
    if (rows.recordCount() == 1) {
        list.append(displayText(rows.value(1)));
        return;
    }
    for (; !rows.eof(); rows.next())
        if (isTicked(rows.value(kTickColumn)))
            list.append(displayText(rows.value(1)));
}

// --- Statement and search -----------------------------------------------------

void SearchDialog::restoreBaseStatement()
{
    if (!query_)
        throw Error(QStringLiteral("O diálogo de pesquisa não tem conexão."));
    query_->clear();
    query_->add(QStringLiteral("SELECT T.*  FROM ("));
    query_->add(parameters.sql);
    query_->add(QStringLiteral(") T "));
    query_->add(kWhereMarker);
    query_->add(kOrderByMarker);
}

void SearchDialog::openBaseStatement()
{
    rows.close();
    restoreBaseStatement();
    rows.open();
}

SearchDialog::SearchEnd SearchDialog::search()
{
    const bool filterByState = !activeFilterPanel->isHidden();
    if (filterByState && !activeBox->isChecked() && !inactiveBox->isChecked()) {
        widgets::showInformation(kChooseAState, this);
        return SearchEnd::Continue;
    }
    {
        widgets::WaitCursor wait;
        // The base statement is rebuilt but not run: the filtered one runs next.
        restoreBaseStatement();
        const QString column = quotedIdentifier(columnBox->currentText());
        QString expression = column;
        QString value = searchBox->text();
        // Value and column are converted together, so "abc" is compared as "ABC" with
        // Upper(column) and case no longer matters.
        if (upperCaseOption->isChecked()) {
            value = value.toUpper();
            expression = QStringLiteral("Upper(%1)").arg(column);
        } else if (lowerCaseOption->isChecked()) {
            value = value.toLower();
            expression = QStringLiteral("Lower(%1)").arg(column);
        }
        const SearchCondition searchCondition = condition(operatorBox->currentText(), value);
        QStringList lines = query_->lines(); // the condition goes between the two markers
        // Counting from the end makes the position independent of how many lines the lookup has.
        // The state condition is appended after the last marker, which still puts it behind WHERE
        // because the marker is only a comment.
        lines.insert(lines.size() - 1, QStringLiteral("WHERE %1 %2").arg(expression, searchCondition.comparison));
        if (filterByState) {
            const QString flag = parameters.activeFlagColumn;
            // With both states ticked no restriction is needed and an empty line is added. With
            // only the active box ticked and the flag ATIVO the line reads AND ATIVO = 1.
            if (activeBox->isChecked() && inactiveBox->isChecked())
                lines.append(QString());
            else
                lines.append(
                    QStringLiteral("AND %1 = %2").arg(flag, QLatin1String(activeBox->isChecked() ? "1" : "0")));
        }
        query_->setText(lines.join(QLatin1Char('\n')));
        query_->bind(kValueParameter, searchCondition.value);
        rows.close();
        rows.open();
    }
    // A change of the state boxes only refreshes the list; it must not close the dialog because
    // one row happens to be left.
    if (updatingActiveFilter || rows.recordCount() == 0)
        return SearchEnd::Continue;
    if (rows.recordCount() >= 2) {
        rows.first();
        return SearchEnd::EndAction; // the user looks at the rows now
    }
    // Exactly one row is left here, and it is taken at once. The search made while the dialog is
    // being shown is exempt, so the dialog does not close as it opens.
    if (!showing_)
        accept();
    return SearchEnd::Continue;
}

// An error leaves goOn false, so a failed search counts as one after which the caller does nothing
// more.
bool SearchDialog::searchAsUserAction()
{
    bool goOn = false;
    widgets::guarded([&] { goOn = search() == SearchEnd::Continue; }, this);
    return goOn;
}

// --- Bulk ticks ----------------------------------------------------------------

void SearchDialog::bulkTick(Tick tick)
{
    if (!rows.isOpen() || rows.recordCount() == 0)
        return;
    // The loop moves the current row, so the user's position is saved here and restored at the
    // end.
    const data::Dataset::Bookmark remembered = rows.bookmark();
    // Display order, which sorting by a title may have changed.
    for (bool more = grid->gotoFirst(); more; more = grid->gotoNext()) {
        rows.edit();
        bool on = tick == Tick::All;
        // Inverting turns 0 into 1 and any other value into 0; an empty tick becomes 0 too.
        if (tick == Tick::Invert) {
            const QVariant old = rows.value(kTickColumn);
            on = !old.isNull() && old.toDouble() == 0;
        }
        rows.setValue(kTickColumn, on ? 1 : 0);
        rows.post();
    }
    rows.gotoBookmark(remembered);
}

// --- Handlers -------------------------------------------------------------------

void SearchDialog::prepareToShow()
{
    updatingActiveFilter = false;
    activeBox->setChecked(true);
    inactiveBox->setChecked(false);
    searchBox->setFocus();
    searchBox->selectAll();
    // Set only around this first search. Errors are caught inside searchAsUserAction, so the flag
    // is cleared again even when the search fails.
    showing_ = true;
    searchAsUserAction();
    showing_ = false;
}

void SearchDialog::activeFilterClicked()
{
    updatingActiveFilter = true;
    searchAsUserAction();
    updatingActiveFilter = false;
}

void SearchDialog::gridDoubleClicked()
{
    if (!rows.isOpen() || rows.recordCount() == 0)
        return;
    // The row is ticked in addition to earlier ticks, and readKeys returns them all. If the tick
    // cannot be stored the dialog stays open, as accepting would lose the row the user meant.
    const bool ticked = widgets::guarded(
        [&] {
            if (parameters.multiSelection) {
                rows.edit();
                rows.setValue(kTickColumn, 1);
                rows.post();
            }
        },
        this);
    if (ticked)
        accept();
}

void SearchDialog::findInBoxActionTriggered()
{
    if (searchAsUserAction())
        grid->setFocus();
}

void SearchDialog::paintCell(widgets::DataGrid::CellPaint &cell)
{
    if (cell.selectedRow) {
        cell.textColor = Qt::white;
        cell.background = QColor(10, 36, 106);
        return;
    }
    // Rows whose flag is not 1 are drawn in red. When the lookup has no state filter the slot's
    // content is ignored and the text is black.
    const bool active = cell.slotText(ActiveFlagSlot) == QLatin1String("1") || activeFilterPanel->isHidden();
    cell.textColor = active ? QColor(Qt::black) : QColor(Qt::red);
}

} // namespace r11::search

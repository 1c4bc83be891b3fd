/*
 * Builds the filter window of the report and drives a run from its controls. The constructor only
 * creates and wires the controls; a show by the program then loads the line list and sets the day
 * to today. The line combo and the current row of run.data.lineRows are kept in step, because the
 * lookup statements take the company from that row. Each picker passes its box's keys to a filter,
 * opens the shared search dialog and appends what comes back. previewClicked copies the controls
 * into a request, opens the data with it, and only then shows or prints the report.
 */
#include "declassifiedcarcasseswindow.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/texts.h"
#include "preview/previewwindow.h"
#include "preview/printflow.h"
#include "reports/keyfilter.h"
#include "search/searchdialog.h"
#include "session/routines.h"
#include "spreadsheet/reportworkbook.h"
#include "widgets/controlevents.h"
#include "widgets/dateedit.h"
#include "widgets/formstyle.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modifiedkeys.h"
#include "widgets/waitcursor.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>

namespace r11::reportwindow {

using reports::boxLines;
using reports::kAllChambers;
using reports::kAllLots;
using reports::R11Data;

namespace {

const QString kNoSlaughterDate = QStringLiteral("Atenção! Informe a Data do Abate antes de informar o Lote. ");

QLabel *makeLabel(QWidget *parent, const QString &text, const QRect &geometry, Qt::Alignment align)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(align | Qt::AlignVCenter);
    // The workstation's font may be wider than the designed one: a right-aligned
    // label then grows to the left, keeping its right edge.
    QRect r = geometry;
    const int needed = label->sizeHint().width();
    // QRect::right() is left + width - 1, hence the + 1. For the rectangle (43, 78, 75, 13)
    // right() is 117; a text that needs 90 pixels moves the left edge to 28, and the width becomes
    // exactly 90. Labels with another alignment keep the designed rectangle.
    if (needed > r.width() && (align & Qt::AlignRight))
        r.setLeft(r.right() + 1 - needed);
    label->setGeometry(r);
    return label;
}

// The size is fixed and not taken from the text, because markEmpty later switches the text between
// the "all" wording and nothing.
QLabel *makeFilterLabel(QWidget *parent, const QString &text, QPoint at)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    widgets::setNavyText(label);
    label->move(at);
    label->resize(300, 16);
    return label;
}

// A box of one value a line. Enter moves on (the form's rule); Ctrl+Enter
// starts a new line, as it types a line feed where the users come from. Qt's
// text box itself inserts nothing for Ctrl+Enter.
class LineListBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, so that bit is masked out before the
        // comparison; otherwise Ctrl with the keypad Enter would not match. Ctrl+Shift+Enter does
        // not match and takes the normal path.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && !isReadOnly()) {
            insertPlainText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        // A key refused here stops before the text box sees it, so it changes nothing in the text.
        if (widgets::refuseModifiedLetter(event))
            return;
        QPlainTextEdit::keyPressEvent(event);
    }
};

// Without wrapping, one value stays on one visible line, which matters because boxLines later
// splits the text into keys. Tab moves the focus, so it cannot type a tab character into a key.
QPlainTextEdit *makeBox(QWidget *parent, const QRect &geometry)
{
    auto *box = new LineListBox(parent);
    box->setGeometry(geometry);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setTabChangesFocus(true);
    return box;
}

QToolButton *makePickerButton(QWidget *parent, const QRect &geometry)
{
    auto *button = widgets::makeSpeedButton(parent, QString(), geometry.width(), geometry.height());
    button->move(geometry.topLeft());
    button->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    return button;
}

} // namespace

// The connection is borrowed: run works on it, and connection_ watches the same object without
// owning it. No data is read here; that waits for showEvent.
DeclassifiedCarcassesWindow::DeclassifiedCarcassesWindow(data::Connection &connection, QWidget *owner)
    : forms::ReportFormBase(owner), run(connection), connection_(&connection)
{
    setWindowTitle(QStringLiteral("R11 - Carcaças Desclassificadas - pH"));
    setClientSize(559, 319);
    buildControls();

    // Both tool-bar commands reach one handler, which tells them apart by the sender.
    bindPreview([this](QObject *sender) { previewClicked(sender); });
    bindPrint([this](QObject *sender) { previewClicked(sender); });
}

// The QPointer turns null by itself when the connection object is destroyed. Callers ask again at
// each use and keep no reference, so that every use repeats this check.
data::Connection &DeclassifiedCarcassesWindow::connection() const
{
    if (!connection_)
        throw Error(QStringLiteral("A biblioteca do relatório foi finalizada (LibExit): esta janela não tem mais "
                                   "conexão com o banco de dados. Feche-a."));
    return *connection_;
}

DeclassifiedCarcassesWindow::~DeclassifiedCarcassesWindow() = default;

void DeclassifiedCarcassesWindow::buildControls()
{
    const auto right = Qt::AlignRight;
    lineLabel = makeLabel(this, QStringLiteral("Linha Produção"), QRect(43, 78, 75, 13), right);
    lineBox = new QComboBox(this);
    lineBox->setGeometry(122, 75, 353, 21);
    dateLabel = makeLabel(this, QStringLiteral("Data do Abate"), QRect(50, 105, 69, 13), right);
    slaughterDateBox = new widgets::DateEdit(this);
    slaughterDateBox->setGeometry(122, 101, 140, 21);
    lotLabel = makeLabel(this, QStringLiteral("Lote"), QRect(97, 128, 21, 13), right);
    lotBox = makeBox(this, QRect(122, 127, 81, 72));
    lotPickerButton = makePickerButton(this, QRect(205, 127, 23, 23));
    lotSummary = makeFilterLabel(this, kAllLots, QPoint(230, 130));
    chamberLabel = makeLabel(this, QStringLiteral("Câmara"), QRect(82, 205, 36, 13), right);
    chamberBox = makeBox(this, QRect(122, 204, 81, 72));
    chamberPickerButton = makePickerButton(this, QRect(205, 204, 23, 23));
    chamberSummary = makeFilterLabel(this, kAllChambers, QPoint(230, 207));
    // Each caption names its control (for screen readers: the control's accessible name).
    lineLabel->setBuddy(lineBox);
    dateLabel->setBuddy(slaughterDateBox);
    lotLabel->setBuddy(lotBox);
    chamberLabel->setBuddy(chamberBox);

    // Object names as the components are called, so hosts and tests can find them.
    const std::pair<QWidget *, const char *> names[] = {
        {lineLabel, "lineLabel"},
        {lineBox, "lineBox"},
        {dateLabel, "dateLabel"},
        {slaughterDateBox, "slaughterDateBox"},
        {lotLabel, "lotLabel"},
        {lotBox, "lotBox"},
        {lotPickerButton, "lotPickerButton"},
        {lotSummary, "lotSummary"},
        {chamberLabel, "chamberLabel"},
        {chamberBox, "chamberBox"},
        {chamberPickerButton, "chamberPickerButton"},
        {chamberSummary, "chamberSummary"},
    };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("DeclassifiedCarcassesWindow"));

    setTabOrder(lineBox, slaughterDateBox);
    setTabOrder(slaughterDateBox, lotBox);
    setTabOrder(lotBox, chamberBox);

    // This signal also fires when the program changes the index, so setLineValue comes through
    // lineChosen as well; only fillLinePicker holds it back, with a signal blocker.
    connect(lineBox, &QComboBox::currentIndexChanged, this, [this](int i) { lineChosen(i); });
    // The pickers can throw, for example when the connection or the dialog is gone, and an
    // exception must not travel through Qt's signal delivery. The guard stands between the two.
    connect(lotPickerButton, &QToolButton::clicked, this, [this] { widgets::guarded([this] { pickLots(); }, this); });
    connect(chamberPickerButton, &QToolButton::clicked, this,
        [this] { widgets::guarded([this] { pickChambers(); }, this); });
    widgets::onExit(lotBox, [this] { lotBoxExited(); });
    widgets::onExit(chamberBox, [this] { chamberBoxExited(); });
    // The boxes' keys reach eventFilter through the base form's keyboard preview:
    // a filter of their own would see every key a second time.
}

void DeclassifiedCarcassesWindow::showEvent(QShowEvent *event)
{
    forms::ReportFormBase::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored. Skipping it keeps the day and the line the user has already chosen; a later show
    // by the program does reset both.
    if (!event->spontaneous())
        widgets::guarded([this] { prepareToShow(); }, this);
}

bool DeclassifiedCarcassesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == lotBox || watched == chamberBox)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Opening the dialog for F3 can throw, and an event filter is called from Qt's event loop,
        // so the error is stopped here. The base form then gets the event whatever happened.
        widgets::guarded(
            [&] {
                if (watched == lotBox)
                    lotBoxKeyPressed(key);
                else
                    chamberBoxKeyPressed(key);
            },
            this);
        // The key goes on to the box unchanged.
    }
    return forms::ReportFormBase::eventFilter(watched, event);
}

// The order matters: the list must be open before the combo can be filled, and filling runs the
// dataset to its end, so first() has to come before the ID of the first line is read. With no
// lines the value 0 is set.
void DeclassifiedCarcassesWindow::prepareToShow()
{
    slaughterDateBox->setDate(QDate::currentDate());
    run.data.openLineList();
    fillLinePicker();
    run.data.lineRows.first();
    setLineValue(run.data.lineRows.recordCount() > 0
            ? run.data.lineRows.value(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble()
            : 0.0);
    run.readEmissionDateSwitch();
}

void DeclassifiedCarcassesWindow::fillLinePicker()
{
    // Adding the first item to an empty combo makes it current and emits currentIndexChanged.
    // Unblocked, lineChosen would then call locateLine on the very dataset this loop is walking
    // through.
    const QSignalBlocker block(lineBox);
    lineBox->clear();
    data::Dataset &lines = run.data.lineRows;
    for (lines.first(); !lines.eof(); lines.next())
        lineBox->addItem(lines.value(QStringLiteral("DESCRICAO")).toString(),
            lines.value(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble());
    // Undoes the automatic choice of the first item, so the combo starts blank until setLineValue
    // picks a line.
    lineBox->setCurrentIndex(-1);
}

double DeclassifiedCarcassesWindow::lineValue() const
{
    const QVariant v = lineBox->currentData();
    return v.isValid() ? v.toDouble() : 0.0;
}

// An ID that is not in the combo gives index -1 from findData, which blanks the combo and makes
// lineValue return 0. The dataset is located explicitly because no signal comes when the index
// stays the same, and lineChosen ignores -1.
void DeclassifiedCarcassesWindow::setLineValue(double lineId)
{
    lineBox->setCurrentIndex(lineBox->findData(lineId));
    run.data.locateLine(lineId);
}

// Index -1 means that the combo was blanked; the dataset then stays on the row it had.
void DeclassifiedCarcassesWindow::lineChosen(int index)
{
    if (index >= 0)
        run.data.locateLine(lineBox->itemData(index).toDouble());
}

bool DeclassifiedCarcassesWindow::pickInto(QPlainTextEdit *box, const QString &lookupSql)
{
    search::SearchDialog *dialog = search::searchDialog;
    if (!dialog)
        throw Error(QStringLiteral("O diálogo de pesquisa não está disponível."));
    // The dialog is one shared object, so its parameters are set anew before chooseKeys, which
    // reads them while it prepares the lookup.
    dialog->parameters.sql = lookupSql;
    dialog->parameters.multiSelection = true;
    const std::optional<QStringList> chosen = dialog->chooseKeys();
    // Nothing comes back both when the user cancels and when the lookup could not be prepared; the
    // box is left untouched in either case. An accepted dialog with no row ticked gives an empty
    // list and still counts as a choice.
    if (!chosen)
        return false;
    appendLines(box, *chosen);
    box->setFocus();
    return true;
}

// Keys go after the existing lines, with no check for duplicates. A box holding "12" and a line
// break splits into "12" and an empty line; the empty one is dropped, and adding 15 gives "12" and
// "15" with no gap between them.
void DeclassifiedCarcassesWindow::appendLines(QPlainTextEdit *box, const QStringList &keys)
{
    QStringList lines = boxLines(box->toPlainText());
    // A box whose text ends with a line break shows no extra line: the next line goes there.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    lines += keys;
    box->setPlainText(lines.join(QLatin1Char('\n')));
}

// Each picker first writes the keys its box holds to the session's list, so
// that the lookup leaves them out.
void DeclassifiedCarcassesWindow::pickLots()
{
    // The lot lookup depends on the slaughter day, so a day value that is not above 0 ends here,
    // before the filter is written or the dialog opened.
    if (!(slaughterDateBox->value() > 0)) {
        widgets::showWarning(kNoSlaughterDate, this);
        return;
    }
    reports::buildLotFilter(connection(), boxLines(lotBox->toPlainText()));
    // The company comes from the current row of the line list, which is why the combo and the
    // dataset must agree. The exit handler is called by hand because pickInto leaves the focus in
    // the box, so no exit happens yet to update the summary.
    if (pickInto(lotBox, R11Data::lotLookupSql(run.data.currentLineCompany(), slaughterDateBox->text())))
        lotBoxExited();
}

// Works as pickLots does, but does not ask for a day first.
void DeclassifiedCarcassesWindow::pickChambers()
{
    reports::buildChamberFilter(connection(), boxLines(chamberBox->toPlainText()));
    if (pickInto(chamberBox, R11Data::chamberLookupSql(run.data.currentLineCompany(), slaughterDateBox->date())))
        chamberBoxExited();
}

void DeclassifiedCarcassesWindow::lotBoxKeyPressed(int key)
{
    if (key == Qt::Key_F3)
        pickLots();
}

void DeclassifiedCarcassesWindow::chamberBoxKeyPressed(int key)
{
    if (key == Qt::Key_F3)
        pickChambers();
}

// Text made up only of blanks and line breaks counts as empty, so the label then still says that
// there is no restriction. As soon as the box holds a value the label goes blank.
void DeclassifiedCarcassesWindow::markEmpty(QPlainTextEdit *box, QLabel *label, const QString &none)
{
    label->setText(trimBlanksAndControls(box->toPlainText()).isEmpty() ? none : QString());
}

void DeclassifiedCarcassesWindow::lotBoxExited()
{
    markEmpty(lotBox, lotSummary, kAllLots);
}

void DeclassifiedCarcassesWindow::chamberBoxExited()
{
    markEmpty(chamberBox, chamberSummary, kAllChambers);
}

void DeclassifiedCarcassesWindow::previewClicked(QObject *sender)
{
    forms::ReportFormBase::previewClicked(sender);
    {
        widgets::WaitCursor wait;
        connection(); // refuses a run once LibExit has closed the connection under this window
        // The request is a copy of the controls at this moment. The rows and the spreadsheet both
        // work from it, so editing a box afterwards does not change what the spreadsheet is given.
        const reports::ReportRequest request {lineValue(), slaughterDateBox->date(), boxLines(lotBox->toPlainText()),
            boxLines(chamberBox->toPlainText())};
        run.open(request);
        // The print dialog offers these rows as a spreadsheet, as r11-report --xlsx writes them.
        run.report().writeSpreadsheet
            = [this, request, user = connection().param(data::Connection::kUserName)](
                  const QString &fileName) { spreadsheet::saveReportWorkbook(run, request, user, fileName); };
    }
    // The wait cursor's block has ended by now, so the preview and the print dialog open with the
    // normal cursor. Another sender would open the data and show nothing.
    if (sender == previewButton) {
        preview::PreviewWindow preview(this); // released when showReport returns or raises
        preview.showReport(run.report());
    } else if (sender == printButton) {
        preview::printReport(run.report(), this);
    }
}

// The window is returned unshown and with an empty line list; showing it is what loads the list.
QDialog *createReportWindow(data::Connection &connection, QWidget *owner)
{
    return new DeclassifiedCarcassesWindow(connection, owner);
}

} // namespace r11::reportwindow

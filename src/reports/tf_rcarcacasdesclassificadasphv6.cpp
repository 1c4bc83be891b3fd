/*
 * Drives the report window: the user chooses a production line and a slaughter date, types lots
 * and chambers one per line, and previews or prints. Showing the window loads the lines and
 * today's date. The typed lists reach the SQL through key rows in the database: a picker writes
 * its box's keys so the search leaves them out, and a generation writes both lists before fetching
 * the rows. The current row of cds_LinhaProducao supplies the company for the lookups and the
 * emission switch, so it has to follow the combo box.
 */
#include "tf_rcarcacasdesclassificadasphv6.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "forms/controlevents.h"
#include "forms/printflow.h"
#include "forms/tcf_preview7.h"
#include "listafiltro.h"
#include "search/tf_pesquisaglobal7report.h"
#include "session/routines.h"
#include "widgets/dateedit.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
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

namespace r11::reports {

namespace {

const QString kSemData = QStringLiteral("Atenção! Informe a Data do Abate antes de informar o Lote. ");

QLabel *makeLabel(QWidget *parent, const QString &text, const QRect &geometry, Qt::Alignment align)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(align | Qt::AlignVCenter);
    // The workstation's font may be wider than the designed one: a right-aligned
    // label then grows to the left, keeping its right edge.
    QRect r = geometry;
    const int needed = label->sizeHint().width();
    // QRect's right() is left + width - 1, hence the + 1. A label at x 43, 75 wide, has its right
    // edge at 117; if the text needs 90, left becomes 28 and the edge stays at 117.
    if (needed > r.width() && (align & Qt::AlignRight))
        r.setLeft(r.right() + 1 - needed);
    label->setGeometry(r);
    return label;
}

QLabel *makeFilterLabel(QWidget *parent, const QString &text, QPoint at)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128)); // navy
    label->setPalette(p);
    label->move(at);
    // The size is fixed, so the text can be swapped or cleared later without laying the label out
    // again.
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
        // Enter on the numeric keypad carries KeypadModifier, so it is masked out before the
        // comparison. The read-only test is needed because insertPlainText edits the text even in
        // a read-only box.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && !isReadOnly()) {
            insertPlainText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

QPlainTextEdit *makeBox(QWidget *parent, const QRect &geometry)
{
    auto *box = new LineListBox(parent);
    box->setGeometry(geometry);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, one visible line is one value.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves to the next control instead of putting a tab character among the values.
    box->setTabChangesFocus(true);
    return box;
}

QToolButton *makePickerButton(QWidget *parent, const QRect &geometry)
{
    auto *button = new QToolButton(parent);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    // A click leaves the focus where it was, and the button stays out of the Tab order.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    return button;
}

} // namespace

// The layout works on datasets that live inside data, so data must be built before it and outlive
// it. The connection is kept as a pointer because it can become null; see connection().
TF_RCarcacasDesclassificadasPHV6::TF_RCarcacasDesclassificadasPHV6(data::Connection &connection, QWidget *owner)
    : forms::TCF_Print_Form7(owner),
      data(connection),
      layout(data.cds_Relatorio, data.cdsLegenda),
      connection_(&connection)
{
    setWindowTitle(QStringLiteral("R11 - Carcaças Desclassificadas - pH"));
    setClientSize(559, 319);
    buildControls();

    // Both tool-bar commands reach one handler, which tells them apart by the sender.
    bindVisualiza([this](QObject *sender) { B_VisualizaClick(sender); });
    bindImprime([this](QObject *sender) { B_VisualizaClick(sender); });

    // The hook asks for the connection when it runs, not when it is bound. The explicit this-> is
    // required, since the constructor's parameter hides the method of the same name.
    layout.carregaLogotipoEmpresa = [this] {
        const std::optional<QImage> logo = session::CarregaLogotipoEmpresa(this->connection());
        return logo ? *logo : QImage();
    };
    // Reads the member at generation time, so a switch read after this binding still takes effect.
    layout.imprimiDataEmissao = [this] { return ImprimiDataEmissao; };
    // The legend reads back the codes it has just written to the session.
    layout.gravaSiglasLegenda = [this] {
        this->connection().inOneSession([this] {
            data.GravaSiglasLegenda();
            data.reopenLegend();
        });
    };
}

// The hooks, filters and pickers fetch the connection here at the moment of use, so a null pointer
// ends in a message the user can read instead of a null dereference.
data::Connection &TF_RCarcacasDesclassificadasPHV6::connection() const
{
    if (!connection_)
        throw Error(QStringLiteral("A biblioteca do relatório foi finalizada (LibExit): esta janela não tem mais "
                                   "conexão com o banco de dados. Feche-a."));
    return *connection_;
}

TF_RCarcacasDesclassificadasPHV6::~TF_RCarcacasDesclassificadasPHV6() = default;

void TF_RCarcacasDesclassificadasPHV6::buildControls()
{
    const auto right = Qt::AlignRight;
    Label1 = makeLabel(this, QStringLiteral("Linha Produção"), QRect(43, 78, 75, 13), right);
    DBLookupComboBoxLinha = new QComboBox(this);
    DBLookupComboBoxLinha->setGeometry(122, 75, 353, 21);
    Label2 = makeLabel(this, QStringLiteral("Data do Abate"), QRect(50, 105, 69, 13), right);
    cxDateEditDataAbate = new widgets::DateEdit(this);
    cxDateEditDataAbate->setGeometry(122, 101, 140, 21);
    lblLote = makeLabel(this, QStringLiteral("Lote"), QRect(97, 128, 21, 13), right);
    edtLote = makeBox(this, QRect(122, 127, 81, 72));
    btnLote = makePickerButton(this, QRect(205, 127, 23, 23));
    txtLote = makeFilterLabel(this, kTodosLotes, QPoint(230, 130));
    lblCamara = makeLabel(this, QStringLiteral("Câmara"), QRect(82, 205, 36, 13), right);
    edtCamara = makeBox(this, QRect(122, 204, 81, 72));
    btnCamara = makePickerButton(this, QRect(205, 204, 23, 23));
    txtCamara = makeFilterLabel(this, kTodasCamaras, QPoint(230, 207));

    // Object names as the components are called, so hosts and tests can find them.
    const std::pair<QWidget *, const char *> names[] = {
        {Label1, "Label1"}, {DBLookupComboBoxLinha, "DBLookupComboBoxLinha"}, {Label2, "Label2"},
        {cxDateEditDataAbate, "cxDateEditDataAbate"}, {lblLote, "lblLote"}, {edtLote, "edtLote"},
        {btnLote, "btnLote"}, {txtLote, "txtLote"}, {lblCamara, "lblCamara"}, {edtCamara, "edtCamara"},
        {btnCamara, "btnCamara"}, {txtCamara, "txtCamara"},
    };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("F_RCarcacasDesclassificadasPHV6"));

    setTabOrder(DBLookupComboBoxLinha, cxDateEditDataAbate);
    setTabOrder(cxDateEditDataAbate, edtLote);
    setTabOrder(edtLote, edtCamara);

    connect(DBLookupComboBoxLinha, &QComboBox::currentIndexChanged, this, [this](int i) { lineChosen(i); });
    // The click handlers can throw, for instance from connection() or pick(), and Qt does not
    // support exceptions passing out of a slot into its event loop, so each runs under
    // ui::guarded.
    connect(btnLote, &QToolButton::clicked, this, [this] { ui::guarded([this] { btnLoteClick(btnLote); }, this); });
    connect(btnCamara, &QToolButton::clicked, this, [this] { ui::guarded([this] { btnCamaraClick(btnCamara); }, this); });
    forms::onExit(edtLote, [this](QObject *sender) { edtLoteExit(sender); });
    forms::onExit(edtCamara, [this](QObject *sender) { edtCamaraExit(sender); });
    // The boxes' keys reach eventFilter through the base form's keyboard preview:
    // a filter of their own would see every key a second time.
}

void TF_RCarcacasDesclassificadasPHV6::showEvent(QShowEvent *event)
{
    forms::TCF_Print_Form7::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Running FormShow then would throw away the date and line the user had chosen.
    if (!event->spontaneous())
        ui::guarded([this] { FormShow(this); }, this);
}

bool TF_RCarcacasDesclassificadasPHV6::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == edtLote || watched == edtCamara)) {
        // A local copy: the key handlers take it by reference, but changing it would not alter the
        // event.
        int key = static_cast<QKeyEvent *>(event)->key();
        const auto shift = static_cast<QKeyEvent *>(event)->modifiers();
        ui::guarded([&] {
            if (watched == edtLote)
                edtLoteKeyDown(watched, key, shift);
            else
                edtCamaraKeyDown(watched, key, shift);
        }, this);
        // The key goes on to the box unchanged.
    }
    return forms::TCF_Print_Form7::eventFilter(watched, event);
}

// The order matters. Filling the combo walks the dataset to its end, so first() has to bring it
// back before the id is read, and the emission switch comes last because it depends on the company
// of the line just selected. With no lines, the id falls back to 0.
void TF_RCarcacasDesclassificadasPHV6::FormShow(QObject *)
{
    cxDateEditDataAbate->setDate(QDate::currentDate());
    data.openLineList();
    fillLinePicker();
    data.cds_LinhaProducao.first();
    setLineValue(data.cds_LinhaProducao.recordCount() > 0
                     ? data.cds_LinhaProducao.value(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble()
                     : 0.0);
    ImprimiDataEmissao = data.readEmissionDateSwitch(data.currentLineCompany());
}

void TF_RCarcacasDesclassificadasPHV6::fillLinePicker()
{
    // Adding the first item to an empty combo box makes it current and emits currentIndexChanged.
    // Unblocked, that would reach lineChosen and move the dataset's cursor in the middle of this
    // loop.
    const QSignalBlocker block(DBLookupComboBoxLinha);
    DBLookupComboBoxLinha->clear();
    data::Dataset &lines = data.cds_LinhaProducao;
    for (lines.first(); !lines.eof(); lines.next())
        DBLookupComboBoxLinha->addItem(lines.value(QStringLiteral("DESCRICAO")).toString(),
                                       lines.value(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble());
    // Undoes the automatic selection of the first item, so the list starts with nothing chosen.
    DBLookupComboBoxLinha->setCurrentIndex(-1);
}

// With nothing selected the line id is 0, which is then what the report query receives.
double TF_RCarcacasDesclassificadasPHV6::lineValue() const
{
    const QVariant v = DBLookupComboBoxLinha->currentData();
    return v.isValid() ? v.toDouble() : 0.0;
}

void TF_RCarcacasDesclassificadasPHV6::setLineValue(double idLinhaProducao)
{
    DBLookupComboBoxLinha->setCurrentIndex(DBLookupComboBoxLinha->findData(idLinhaProducao));
    // setCurrentIndex reaches lineChosen only when the index changes, and lineChosen ignores -1.
    // This call also covers an unchanged index and an id that is not in the list.
    data.locateLine(idLinhaProducao);
}

void TF_RCarcacasDesclassificadasPHV6::lineChosen(int index)
{
    if (index >= 0)
        data.locateLine(DBLookupComboBoxLinha->itemData(index).toDouble());
}

// The search dialog is one shared object, so its statement and selection mode are set again before
// each Open. An empty result means nothing was chosen, and the callers then leave their box alone.
std::optional<QStringList> TF_RCarcacasDesclassificadasPHV6::pick(const QString &sql)
{
    search::TF_PesquisaGlobal7Report *dialog = search::F_PesquisaGlobal7Report;
    if (!dialog)
        throw Error(QStringLiteral("O diálogo de pesquisa não está disponível."));
    dialog->parametrosPesquisa.Sql = sql;
    dialog->parametrosPesquisa.utilizaMultiplasSelecao = true;
    return dialog->Open();
}

// For example, lines "12", "15" and an empty last one, plus the key "18", become "12", "15", "18"
// with no gap. Only one empty line at the end is dropped. Setting the whole text also resets the
// box's undo history.
void TF_RCarcacasDesclassificadasPHV6::appendLines(QPlainTextEdit *box, const QStringList &keys)
{
    QStringList lines = boxLines(box->toPlainText());
    // A box whose text ends with a line break shows no extra line: the next line goes there.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    lines += keys;
    box->setPlainText(lines.join(QLatin1Char('\n')));
}

void TF_RCarcacasDesclassificadasPHV6::btnLoteClick(QObject *)
{
    // The lot lookup compares the lot's date with this one, so it cannot run without a date.
    if (!(cxDateEditDataAbate->value() > 0)) {
        ui::showWarning(kSemData, this);
        return;
    }
    data::Connection &c = connection();
    // Old keys go first; a lot left from an earlier click would otherwise stay hidden in the
    // search although it is no longer in the box. The typed lots are then inserted so the lookup
    // can exclude them. Only these inserts matter here, and montaFiltro's result is not used.
    session::LimpaClausulaIn(c, kChaveLote);
    montaFiltro(boxLines(edtLote->toPlainText()), kTodosLotes, [&c](qint32 lote) {
        session::InsereClausulaIn(c, kChaveLote, session::TaggedValue::int32(lote));
    });
    const std::optional<QStringList> chosen =
        pick(R11Data::lotLookupSql(data.currentLineCompany(), cxDateEditDataAbate->text()));
    // On cancel the box and its label stay as they were. The key rows already written remain, and
    // the next click starts by clearing them.
    if (!chosen)
        return;
    appendLines(edtLote, *chosen);
    edtLote->setFocus();
    // Called by hand because the box has just received the focus, so no exit event comes to
    // refresh its label.
    edtLoteExit(edtLote);
}

void TF_RCarcacasDesclassificadasPHV6::btnCamaraClick(QObject *)
{
    data::Connection &c = connection();
    // Same sequence as for lots, under the chambers' own key, so neither picker disturbs the
    // other's list.
    session::LimpaClausulaIn(c, kChaveCamara);
    montaFiltro(boxLines(edtCamara->toPlainText()), kTodasCamaras, [&c](qint32 camara) {
        session::InsereClausulaIn(c, kChaveCamara, session::TaggedValue::int32(camara));
    });
    const std::optional<QStringList> chosen =
        pick(R11Data::chamberLookupSql(data.currentLineCompany(), cxDateEditDataAbate->date()));
    if (!chosen)
        return;
    appendLines(edtCamara, *chosen);
    edtCamara->setFocus();
    edtCamaraExit(edtCamara);
}

// F3 does the same as the button. The call comes from eventFilter, already inside ui::guarded.
void TF_RCarcacasDesclassificadasPHV6::edtLoteKeyDown(QObject *, int &key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_F3)
        btnLoteClick(btnLote);
}

void TF_RCarcacasDesclassificadasPHV6::edtCamaraKeyDown(QObject *, int &key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_F3)
        btnCamaraClick(btnCamara);
}

// Blanks and line breaks alone count as empty, so a box holding only spaces still shows the "all"
// caption. With any other text the label is cleared.
void TF_RCarcacasDesclassificadasPHV6::markEmpty(QPlainTextEdit *box, QLabel *label, const QString &none)
{
    label->setText(trimBlanksAndControls(box->toPlainText()).isEmpty() ? none : QString());
}

void TF_RCarcacasDesclassificadasPHV6::edtLoteExit(QObject *) { markEmpty(edtLote, txtLote, kTodosLotes); }

void TF_RCarcacasDesclassificadasPHV6::edtCamaraExit(QObject *) { markEmpty(edtCamara, txtCamara, kTodasCamaras); }

void TF_RCarcacasDesclassificadasPHV6::MontaFiltroCamara()
{
    // The reports:: prefix is required: the member function of the same name would otherwise hide
    // the free one. The flag feeds the query's FILTRARCAMARA parameter and the text becomes the
    // header caption.
    const ListaFiltro f = reports::MontaFiltroCamara(connection(), boxLines(edtCamara->toPlainText()));
    filtrarCamara = f.filtrar;
    listaCamaraFiltro = f.lista;
}

void TF_RCarcacasDesclassificadasPHV6::MontaFiltroLote()
{
    const ListaFiltro f = reports::MontaFiltroLote(connection(), boxLines(edtLote->toPlainText()));
    filtrarLote = f.filtrar;
    listaLoteFiltro = f.lista;
}

void TF_RCarcacasDesclassificadasPHV6::B_VisualizaClick(QObject *sender)
{
    forms::TCF_Print_Form7::B_VisualizaClick(sender);
    {
        // The inner block limits the wait cursor to the database work, so it is gone before the
        // preview or printing starts.
        ui::WaitCursor wait;
        // The report reads the key lists that the filters have just written to the session.
        connection().inOneSession([this] {
            MontaFiltroCamara();
            MontaFiltroLote();
            data.openReport(lineValue(), cxDateEditDataAbate->date(), filtrarLote, filtrarCamara);
        });
        // Read again at each run, because the user may have moved to a line of another company
        // since the window was shown.
        ImprimiDataEmissao = data.readEmissionDateSwitch(data.currentLineCompany());
    }
    // The captions must be in place before the preview or printer generates the pages.
    layout.ppLblListaLotes().caption = listaLoteFiltro;
    layout.ppListaCamara().caption = listaCamaraFiltro;

    // The sender decides the output; with any sender other than these two buttons the data is
    // fetched but nothing is shown or printed.
    if (sender == B_Visualiza) {
        layout.ppRelatorio.deviceType = QStringLiteral("Screen");
        forms::TCF_Preview7 preview(this); // released when Execute returns or raises
        preview.Execute(layout.ppRelatorio);
    } else if (sender == B_Imprime) {
        layout.ppRelatorio.deviceType = QStringLiteral("Printer");
        forms::printReport(layout.ppRelatorio, this);
    }
}

// The window stores the address of the connection, not a copy, so the connection must stay alive
// for as long as the window uses it.
QDialog *createReportWindow(data::Connection &connection, QWidget *owner)
{
    return new TF_RCarcacasDesclassificadasPHV6(connection, owner);
}

} // namespace r11::reports

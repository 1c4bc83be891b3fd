#include "searchdialog.h"

#include "base/errors.h"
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

TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report = nullptr;

namespace {

const QString kSel = QStringLiteral("SEL");
const QString kAtivo = QStringLiteral("ATIVO");
const QString kMarcaWhere = QStringLiteral("/* Clausula WHERE */");
const QString kMarcaOrderBy = QStringLiteral("/* Clausula ORDER BY */");
const QString kInformeSituacao = QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");

// Blanks and control characters at both ends go, as the search box's value is meant.
QString trimmed(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString quotedIdentifier(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

bool isTicked(const QVariant &sel) { return data::Dataset::displayText(sel) == QLatin1String("1"); }

} // namespace

TF_PesquisaGlobal7Report::TF_PesquisaGlobal7Report(data::Connection *connection, QWidget *parent)
    : QDialog(parent)
{
    createControls();
    connectHandlers();
    setConnection(connection);
    FormCreate(this);
}

TF_PesquisaGlobal7Report::~TF_PesquisaGlobal7Report()
{
    // The grid outlives these members (children go last): it lets go of the rows first.
    cxGrid1->setDataset(nullptr);
    cdsMain.close();
    cdsMain.setQuery(nullptr);
}

void TF_PesquisaGlobal7Report::setConnection(data::Connection *connection)
{
    cdsMain.close();
    connection_ = connection;
    query_ = connection ? std::make_unique<data::Statement>(*connection) : nullptr;
    cdsMain.setQuery(query_.get());
}

void TF_PesquisaGlobal7Report::InicializaParametros()
{
    parametrosPesquisa.Sql.clear();
    parametrosPesquisa.ResultField = 1;
    parametrosPesquisa.DefaultField = 2;
    parametrosPesquisa.DefaultOperator = 3;
    parametrosPesquisa.nomeCampoAtivo.clear();
    parametrosPesquisa.Style = pgWordSearch;
    parametrosPesquisa.utilizaMultiplasSelecao = false;
}

TPredicado TF_PesquisaGlobal7Report::Predicado(const QString &operador, const QString &valor)
{
    const QString v = trimmed(valor);
    const QString like = QStringLiteral("LIKE :") + kParametroValor;
    if (operador == QLatin1String("Iniciado"))
        return {like, v + QLatin1Char('%')};
    if (operador == QLatin1String("Finalizado"))
        return {like, QLatin1Char('%') + v};
    if (operador == QLatin1String("Contendo"))
        return {like, QLatin1Char('%') + v + QLatin1Char('%')};
    if (kOperadores.indexOf(operador) >= 3)
        return {operador + QStringLiteral(" :") + kParametroValor, v};
    return {};
}

// --- Open -------------------------------------------------------------------

std::optional<QStringList> TF_PesquisaGlobal7Report::Open()
{
    try {
        prepare();
    } catch (const std::exception &) {
        // A lookup that cannot be prepared gives nothing back, quietly.
        InicializaParametros();
        cdsMain.close();
        return std::nullopt;
    }
    std::optional<QStringList> result;
    if (exec() == QDialog::Accepted) {
        QStringList list;
        try {
            readKeys(list);
        } catch (const std::exception &) {
            // The keys read so far are the answer.
        }
        InicializaParametros();
        result = std::move(list);
    }
    cdsMain.close();
    return result;
}

void TF_PesquisaGlobal7Report::prepare()
{
    TParametrosPesquisa &p = parametrosPesquisa;
    const bool multi = p.utilizaMultiplasSelecao;
    cxGrid1->setSlotVisible(grdColunSelecionado, multi);
    pnlMultiplasSelecao->setVisible(multi);
    if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(kAtivo))
        p.nomeCampoAtivo = kAtivo;
    pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
    if (!pnlAtivo->isHidden())
        cxGrid1->setSlotField(grdAtivo, p.nomeCampoAtivo);

    MontaConsultaBase();

    Panel1->show();
    B_Localiza->show();
    Pesquisar1->setEnabled(true);

    ComboBox1->clear();
    ComboBox1->addItems(cdsMain.columnNames());
    int flagEntry = -1, tickEntry = -1;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        const QString name = ComboBox1->itemText(i);
        if (name.toUpper() == p.nomeCampoAtivo)
            flagEntry = i;
        const int slot = multi ? i : i + 1;
        if (slot >= widgets::DataGrid::kSlotCount)
            throw Error(QStringLiteral("O resultado da pesquisa tem colunas demais (%1).").arg(ComboBox1->count()));
        if (multi && name.toUpper() == kSel)
            tickEntry = i;
        cxGrid1->setSlotField(slot, name);
    }
    if (flagEntry >= 0)
        ComboBox1->removeItem(flagEntry);

    const int n = ComboBox1->count();
    const int lastShown = multi ? n - 1 : n;
    for (int slot = 1; slot <= cxGrid1DBTableView1Column10; ++slot)
        cxGrid1->setSlotVisible(slot, slot <= lastShown);
    if (multi)
        cxGrid1->setSlotTitle(grdColunSelecionado, QString());
    cxGrid1->setSharedColumnWidths(n <= 3);

    if (tickEntry >= 0)
        ComboBox1->removeItem(tickEntry); // its position from before the flag entry went: SEL comes first

    const int field = p.DefaultField.toInt() - 1;
    const int op = p.DefaultOperator.toInt() - 1;
    ComboBox1->setCurrentIndex(field >= 0 && field < ComboBox1->count() ? field : -1);
    ComboBox2->setCurrentIndex(op >= 0 && op < ComboBox2->count() ? op : -1);
}

void TF_PesquisaGlobal7Report::readKeys(QStringList &list)
{
    if (!cdsMain.isOpen())
        return; // a failed search left no rows: nothing was chosen
    if (!parametrosPesquisa.utilizaMultiplasSelecao) {
        list.append(data::Dataset::displayText(cdsMain.value(0)));
        return;
    }
    cdsMain.first();
    if (cdsMain.recordCount() == 1) {
        list.append(data::Dataset::displayText(cdsMain.value(1)));
        return;
    }
    for (; !cdsMain.eof(); cdsMain.next())
        if (isTicked(cdsMain.value(kSel)))
            list.append(data::Dataset::displayText(cdsMain.value(1)));
}

// --- Statement and search -----------------------------------------------------

void TF_PesquisaGlobal7Report::restoreBaseStatement()
{
    if (!query_)
        throw Error(QStringLiteral("O diálogo de pesquisa não tem conexão."));
    query_->clear();
    query_->add(QStringLiteral("SELECT T.*  FROM ("));
    query_->add(parametrosPesquisa.Sql);
    query_->add(QStringLiteral(") T "));
    query_->add(kMarcaWhere);
    query_->add(kMarcaOrderBy);
}

void TF_PesquisaGlobal7Report::MontaConsultaBase()
{
    cdsMain.close();
    restoreBaseStatement();
    cdsMain.open();
}

TF_PesquisaGlobal7Report::SearchEnd TF_PesquisaGlobal7Report::search()
{
    const bool filtroAtivo = !pnlAtivo->isHidden();
    if (filtroAtivo && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::showInformation(kInformeSituacao, this);
        return SearchEnd::Continue;
    }
    {
        ui::WaitCursor wait;
        // The base statement is rebuilt but not run: the filtered one runs next.
        restoreBaseStatement();
        const QString column = quotedIdentifier(ComboBox1->currentText());
        QString expression = column;
        QString value = Word_Search->text();
        if (RadioMaiuscula->isChecked()) {
            value = value.toUpper();
            expression = QStringLiteral("Upper(%1)").arg(column);
        } else if (RadioMinuscula->isChecked()) {
            value = value.toLower();
            expression = QStringLiteral("Lower(%1)").arg(column);
        }
        const TPredicado predicado = Predicado(ComboBox2->currentText(), value);
        QStringList lines = query_->lines(); // the condition goes between the two markers
        lines.insert(lines.size() - 1, QStringLiteral("WHERE %1 %2").arg(expression, predicado.comparacao));
        if (filtroAtivo) {
            const QString flag = parametrosPesquisa.nomeCampoAtivo;
            if (chkAtivos->isChecked() && chkInativos->isChecked())
                lines.append(QString());
            else
                lines.append(QStringLiteral("AND %1 = %2").arg(flag, QLatin1String(chkAtivos->isChecked() ? "1" : "0")));
        }
        query_->setText(lines.join(QLatin1Char('\n')));
        query_->bind(kParametroValor, predicado.valor);
        cdsMain.close();
        cdsMain.open();
    }
    if (vAtualizandoCheck || cdsMain.recordCount() == 0)
        return SearchEnd::Continue;
    if (cdsMain.recordCount() >= 2) {
        cdsMain.first();
        return SearchEnd::EndAction; // the user looks at the rows now
    }
    if (!showing_)
        B_OKClick(this);
    return SearchEnd::Continue;
}

bool TF_PesquisaGlobal7Report::searchAsUserAction()
{
    bool goOn = false;
    ui::guarded([&] { goOn = search() == SearchEnd::Continue; }, this);
    return goOn;
}

// --- Bulk ticks ----------------------------------------------------------------

void TF_PesquisaGlobal7Report::bulkTick(Tick tick)
{
    if (!cdsMain.isOpen() || cdsMain.recordCount() == 0)
        return;
    const data::Dataset::Bookmark remembered = cdsMain.bookmark();
    // Display order, which sorting by a title may have changed.
    for (bool more = cxGrid1->gotoFirst(); more; more = cxGrid1->gotoNext()) {
        cdsMain.edit();
        bool on = tick == Tick::All;
        if (tick == Tick::Invert) {
            const QVariant old = cdsMain.value(kSel);
            on = !old.isNull() && old.toDouble() == 0;
        }
        cdsMain.setValue(kSel, on ? 1 : 0);
        cdsMain.post();
    }
    cdsMain.gotoBookmark(remembered);
}

// --- Handlers -------------------------------------------------------------------

void TF_PesquisaGlobal7Report::FormCreate(QObject *) { InicializaParametros(); }

void TF_PesquisaGlobal7Report::FormShow(QObject *)
{
    vAtualizandoCheck = false;
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    Word_Search->setFocus();
    Word_Search->selectAll();
    showing_ = true;
    searchAsUserAction();
    showing_ = false;
}

void TF_PesquisaGlobal7Report::B_OKClick(QObject *) { accept(); }

void TF_PesquisaGlobal7Report::B_CancelaClick(QObject *) { reject(); }

void TF_PesquisaGlobal7Report::B_LocalizaClick(QObject *) { searchAsUserAction(); }

void TF_PesquisaGlobal7Report::Word_SearchChange(QObject *) { B_Localiza->setEnabled(!Word_Search->text().isEmpty()); }

void TF_PesquisaGlobal7Report::Word_SearchKeyDown(QObject *, int Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        B_LocalizaClick(Word_Search);
}

void TF_PesquisaGlobal7Report::chkAtivosClick(QObject *)
{
    vAtualizandoCheck = true;
    searchAsUserAction();
    vAtualizandoCheck = false;
}

void TF_PesquisaGlobal7Report::chkInativosClick(QObject *Sender) { chkAtivosClick(Sender); }

void TF_PesquisaGlobal7Report::cxGrid1DBTableView1DblClick(QObject *)
{
    if (!cdsMain.isOpen() || cdsMain.recordCount() == 0)
        return;
    const bool ticked = ui::guarded(
        [&] {
            if (parametrosPesquisa.utilizaMultiplasSelecao) {
                cdsMain.edit();
                cdsMain.setValue(kSel, 1);
                cdsMain.post();
            }
        },
        this);
    if (ticked)
        B_OKClick(cxGrid1);
}

void TF_PesquisaGlobal7Report::b_SelecionarTodosClick(QObject *)
{
    ui::guarded([&] { bulkTick(Tick::All); }, this);
}

void TF_PesquisaGlobal7Report::b_DesmarcarTodosClick(QObject *)
{
    ui::guarded([&] { bulkTick(Tick::None); }, this);
}

void TF_PesquisaGlobal7Report::b_InverterSelecaoClick(QObject *)
{
    ui::guarded([&] { bulkTick(Tick::Invert); }, this);
}

void TF_PesquisaGlobal7Report::Pesquisar1Click(QObject *Sender) { B_LocalizaClick(Sender); }

void TF_PesquisaGlobal7Report::OK1Click(QObject *Sender) { B_OKClick(Sender); }

void TF_PesquisaGlobal7Report::Cancela1Click(QObject *Sender) { B_CancelaClick(Sender); }

void TF_PesquisaGlobal7Report::Localizar1Click(QObject *)
{
    if (searchAsUserAction())
        cxGrid1->setFocus();
}

void TF_PesquisaGlobal7Report::cxGrid1DBTableView1CustomDrawCell(widgets::DataGrid::CellPaint &Cell)
{
    if (Cell.selectedRow) {
        Cell.textColor = Qt::white;
        Cell.background = QColor(10, 36, 106);
        return;
    }
    const bool ativo = Cell.slotText(grdAtivo) == QLatin1String("1") || pnlAtivo->isHidden();
    Cell.textColor = ativo ? QColor(Qt::black) : QColor(Qt::red);
}

} // namespace r11::search

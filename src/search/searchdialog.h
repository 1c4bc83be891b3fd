#pragma once
// The multi-selection search dialog. A form writes a complete SELECT into
// parametrosPesquisa, switches multi-selection on and calls Open(); the dialog
// shows the rows in a grid with a tick column, narrows them by a comparison
// on one column (the value always a bound parameter) and, when the rows carry
// an active flag, by active/inactive state, and returns the ticked keys.
//
// One instance lives from load to LibExit and is reused for every lookup: the
// search text, the case option and the grid's column bindings carry over.
#include "data/dataset.h"
#include "data/statement.h"
#include "searchparameters.h"
#include "widgets/datagrid.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;

namespace r11::search {

// The comparison part of a search condition and the text bound to its parameter.
struct TPredicado {
    QString comparacao; // e.g. "LIKE :VALOR_PESQUISA"; empty for an unknown operator
    QString valor;      // the trimmed value, or the LIKE pattern made from it
};

class TF_PesquisaGlobal7Report : public QDialog {
    Q_OBJECT
public:
    // The grid's column slots.
    enum Slot {
        grdColunSelecionado = 0,
        cxGrid1DBTableView1Column2 = 1, // slots 1 to 9 are the data columns
        cxGrid1DBTableView1Column10 = 9,
        grdAtivo = 10,
    };
    static inline const QString kParametroValor = QStringLiteral("VALOR_PESQUISA");
    static inline const QStringList kOperadores = {
        QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
        QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
        QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};

    // The statements run on the given connection (Global_Library's in the plug-in).
    explicit TF_PesquisaGlobal7Report(data::Connection *connection = nullptr, QWidget *parent = nullptr);
    ~TF_PesquisaGlobal7Report() override;

    void setConnection(data::Connection *connection);
    data::Connection *connection() const { return connection_; }

    TParametrosPesquisa parametrosPesquisa;

    // Shows the dialog modally over parametrosPesquisa. The keys of the chosen
    // rows (possibly none), or nothing when the user cancels or the statement
    // cannot be prepared. The record is reset on every path.
    std::optional<QStringList> Open();

    static TPredicado Predicado(const QString &operador, const QString &valor);
    void InicializaParametros();

    // Handlers (the sender is not used by any of them).
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void B_LocalizaClick(QObject *Sender);
    void Word_SearchChange(QObject *Sender);
    void Word_SearchKeyDown(QObject *Sender, int Key);
    void chkAtivosClick(QObject *Sender);
    void chkInativosClick(QObject *Sender);
    void cxGrid1DBTableView1DblClick(QObject *Sender);
    void b_SelecionarTodosClick(QObject *Sender);
    void b_DesmarcarTodosClick(QObject *Sender);
    void b_InverterSelecaoClick(QObject *Sender);
    void Pesquisar1Click(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);
    void Localizar1Click(QObject *Sender);
    void cxGrid1DBTableView1CustomDrawCell(widgets::DataGrid::CellPaint &Cell);

    // Controls.
    QFrame *ToolBar1 = nullptr;
    QToolButton *B_OK = nullptr;
    QToolButton *B_Cancela = nullptr;
    QToolButton *B_Localiza = nullptr;
    QFrame *Panel1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QFrame *pnlAtivo = nullptr;
    QCheckBox *chkAtivos = nullptr;
    QCheckBox *chkInativos = nullptr;
    QRadioButton *RadioMaiuscula = nullptr;
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;
    widgets::DataGrid *cxGrid1 = nullptr;
    QFrame *pnlMultiplasSelecao = nullptr;
    QToolButton *b_SelecionarTodos = nullptr;
    QToolButton *b_DesmarcarTodos = nullptr;
    QToolButton *b_InverterSelecao = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Pesquisar1 = nullptr;
    QAction *N1 = nullptr;
    QAction *OK1 = nullptr;
    QAction *Cancela1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Localizar1 = nullptr;

    // The result rows: query feeds cdsMain, which the grid shows.
    data::Dataset cdsMain;
    data::Statement *query() const { return query_.get(); }
    bool vAtualizandoCheck = false;

public slots:
    void done(int r) override; // every way of closing passes here

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How a search leaves the user action that started it.
    enum class SearchEnd { Continue, EndAction };
    enum class Tick { All, None, Invert };

    void createControls();
    void connectHandlers();
    void prepare();
    void readKeys(QStringList &list);
    void restoreBaseStatement();
    void MontaConsultaBase();
    SearchEnd search();
    bool searchAsUserAction(); // false when the action that started it ends here
    void bulkTick(Tick tick);

    data::Connection *connection_ = nullptr;
    std::unique_ptr<data::Statement> query_;
    bool showing_ = false;
};

// The one instance, created by the plug-in at load and freed by LibExit; null outside that span.
extern TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report;

} // namespace r11::search

#pragma once
// The multi-selection search dialog. A form writes a complete SELECT into
// parameters, switches multi-selection on and calls chooseKeys(); the dialog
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
struct SearchCondition {
    QString comparison; // e.g. "LIKE :VALOR_PESQUISA"; empty for an unknown operator
    QString value; // the trimmed value, or the LIKE pattern made from it
};

class SearchDialog : public QDialog {
    Q_OBJECT
public:
    // The grid's column slots.
    enum Slot {
        TickSlot = 0,
        FirstDataSlot = 1, // slots 1 to 9 are the data columns
        LastDataSlot = 9,
        ActiveFlagSlot = 10,
    };
    static inline const QString kValueParameter = QStringLiteral("VALOR_PESQUISA");
    static inline const QStringList kOperators
        = {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"), QStringLiteral("="),
            QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")};

    // The statements run on the given connection (sessionModule's in the plug-in).
    explicit SearchDialog(data::Connection *connection = nullptr, QWidget *parent = nullptr);
    ~SearchDialog() override;

    void setConnection(data::Connection *connection);
    data::Connection *connection() const { return connection_; }

    SearchParameters parameters;

    // Shows the dialog modally over parameters. The keys of the chosen
    // rows (possibly none), or nothing when the user cancels or the statement
    // cannot be prepared. The record is reset on every path.
    std::optional<QStringList> chooseKeys();

    static SearchCondition condition(const QString &operatorName, const QString &value);
    void resetParameters();

    // The result rows: query feeds rows, which the grid shows.
    data::Dataset rows;
    data::Statement *query() const { return query_.get(); }
    bool updatingActiveFilter = false;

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

    void prepareToShow();
    // A click on either situation box searches again with the boxes as they are now.
    void activeFilterClicked();
    void gridDoubleClicked();
    void findInBoxActionTriggered();
    void paintCell(widgets::DataGrid::CellPaint &cell);

    void prepare();
    void readKeys(QStringList &list);
    void restoreBaseStatement();
    void openBaseStatement();
    SearchEnd search();
    bool searchAsUserAction(); // false when the action that started it ends here
    void bulkTick(Tick tick);

    data::Connection *connection_ = nullptr;
    std::unique_ptr<data::Statement> query_;
    bool showing_ = false;

    QWidget *toolBar = nullptr;
    QToolButton *okButton = nullptr;
    QToolButton *cancelButton = nullptr;
    QToolButton *findButton = nullptr;
    QFrame *searchPanel = nullptr;
    QComboBox *columnBox = nullptr;
    QComboBox *operatorBox = nullptr;
    QLineEdit *searchBox = nullptr;
    QFrame *activeFilterPanel = nullptr;
    QCheckBox *activeBox = nullptr;
    QCheckBox *inactiveBox = nullptr;
    QRadioButton *upperCaseOption = nullptr;
    QRadioButton *lowerCaseOption = nullptr;
    QRadioButton *exactCaseOption = nullptr;
    widgets::DataGrid *grid = nullptr;
    QFrame *tickBar = nullptr;
    QToolButton *tickAllButton = nullptr;
    QToolButton *untickAllButton = nullptr;
    QToolButton *invertTicksButton = nullptr;
    QMenu *contextMenu = nullptr;
    QAction *findAction = nullptr;
    QAction *menuSeparator = nullptr;
    QAction *okAction = nullptr;
    QAction *cancelAction = nullptr;
    QMenu *searchBoxMenu = nullptr;
    QAction *findInBoxAction = nullptr;
};

// The one instance, created by the plug-in at load and freed by LibExit; null outside that span.
extern SearchDialog *searchDialog;

} // namespace r11::search

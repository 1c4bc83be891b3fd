#pragma once
// The window "R11 - Carcaças Desclassificadas - pH": the user picks a
// production line and a slaughter day, may list lots and chambers (typed or
// chosen in the search dialog), and runs the report to the preview or to a
// printer. The window owns the report's data and its page layout.
#include "forms/tcf_print_form7.h"
#include "r11data.h"
#include "r11layout.h"

#include <QPointer>
#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace r11::widgets {
class DateEdit;
}

namespace r11::reports {

class TF_RCarcacasDesclassificadasPHV6 : public forms::TCF_Print_Form7 {
    Q_OBJECT
public:
    explicit TF_RCarcacasDesclassificadasPHV6(data::Connection &connection, QWidget *owner = nullptr);
    ~TF_RCarcacasDesclassificadasPHV6() override;

    void FormShow(QObject *sender);
    void btnLoteClick(QObject *sender);
    void edtLoteKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void edtLoteExit(QObject *sender);
    void btnCamaraClick(QObject *sender);
    void edtCamaraKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void edtCamaraExit(QObject *sender);
    void B_VisualizaClick(QObject *sender);

    // The line picker's value (ID_LINHA_PRODUCAO); 0 when nothing is chosen.
    double lineValue() const;
    // Chooses a line by its ID; the row becomes the current row of the list.
    void setLineValue(double idLinhaProducao);

    QLabel *Label1 = nullptr;
    QComboBox *DBLookupComboBoxLinha = nullptr;
    QLabel *Label2 = nullptr;
    widgets::DateEdit *cxDateEditDataAbate = nullptr;
    QLabel *lblLote = nullptr;
    QPlainTextEdit *edtLote = nullptr;
    QToolButton *btnLote = nullptr;
    QLabel *txtLote = nullptr;
    QLabel *lblCamara = nullptr;
    QPlainTextEdit *edtCamara = nullptr;
    QToolButton *btnCamara = nullptr;
    QLabel *txtCamara = nullptr;

    R11Data data;
    R11Layout layout; // ppRelatorio; its three handlers are bound to this window's state

    bool ImprimiDataEmissao = false;
    qint16 filtrarCamara = 0;
    qint16 filtrarLote = 0;
    QString listaCamaraFiltro;
    QString listaLoteFiltro;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void MontaFiltroCamara();
    void MontaFiltroLote();
    void fillLinePicker();
    void lineChosen(int index);
    // Opens the search dialog on a lookup statement; the keys chosen, or nothing.
    std::optional<QStringList> pick(const QString &sql);
    static void appendLines(QPlainTextEdit *box, const QStringList &keys);
    static void markEmpty(QPlainTextEdit *box, QLabel *label, const QString &none);
    // The connection, or r11::Error when it is gone: the library was finalised
    // (LibExit) while this window stayed open, and nothing of it may be touched.
    data::Connection &connection() const;

    QPointer<data::Connection> connection_;
};

// The report window's factory, as the plug-in's export creates it.
QDialog *createReportWindow(data::Connection &connection, QWidget *owner);

} // namespace r11::reports

#pragma once
// The window "R11 - Carcaças Desclassificadas - pH": the user picks a
// production line and a slaughter day, may list lots and chambers (typed or
// chosen in the search dialog), and runs the report to the preview or to a
// printer. The window owns the report's data and its page layout.
#include "forms/reportformbase.h"
#include "reports/reportrun.h"

#include <QPointer>
#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace r11::widgets {
class DateEdit;
}

namespace r11::reportwindow {

class DeclassifiedCarcassesWindow : public forms::ReportFormBase {
    Q_OBJECT
public:
    explicit DeclassifiedCarcassesWindow(data::Connection &connection, QWidget *owner = nullptr);
    ~DeclassifiedCarcassesWindow() override;

    void prepareToShow();
    void pickLots();
    void lotBoxKeyPressed(int key);
    void lotBoxExited();
    void pickChambers();
    void chamberBoxKeyPressed(int key);
    void chamberBoxExited();
    // Both tool-bar commands: the sender tells the preview button from the print button.
    void previewClicked(QObject *sender);

    // The line picker's value (ID_LINHA_PRODUCAO); 0 when nothing is chosen.
    double lineValue() const;
    // Chooses a line by its ID; the row becomes the current row of the list.
    void setLineValue(double lineId);

    QLabel *lineLabel = nullptr;
    QComboBox *lineBox = nullptr;
    QLabel *dateLabel = nullptr;
    widgets::DateEdit *slaughterDateBox = nullptr;
    QLabel *lotLabel = nullptr;
    QPlainTextEdit *lotBox = nullptr;
    QToolButton *lotPickerButton = nullptr;
    QLabel *lotSummary = nullptr;
    QLabel *chamberLabel = nullptr;
    QPlainTextEdit *chamberBox = nullptr;
    QToolButton *chamberPickerButton = nullptr;
    QLabel *chamberSummary = nullptr;

    reports::ReportRun run;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void fillLinePicker();
    void lineChosen(int index);
    // Opens the search dialog on a lookup statement and appends the keys chosen
    // to the box; false when the user chose nothing.
    bool pickInto(QPlainTextEdit *box, const QString &lookupSql);
    static void appendLines(QPlainTextEdit *box, const QStringList &keys);
    static void markEmpty(QPlainTextEdit *box, QLabel *label, const QString &none);
    // The connection, or r11::Error when it is gone: the library was finalised
    // (LibExit) while this window stayed open, and nothing of it may be touched.
    data::Connection &connection() const;

    QPointer<data::Connection> connection_;
};

// The report window's factory, as the plug-in's export creates it.
QDialog *createReportWindow(data::Connection &connection, QWidget *owner);

} // namespace r11::reportwindow

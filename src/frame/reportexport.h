#pragma once
// The report export: creates a report window and shows it, modally after
// checking that the database server's clock agrees with ours, or modelessly.
#include <QDialog>
#include <QPointer>

namespace r11::frame {

// Creates a new, not yet visible report window. The reports folder sets it
// (in reportexport.cpp); while it is unset the export raises an error.
using ReportFormFactory = QDialog *(*)(QWidget *owner);
extern ReportFormFactory createReportForm;

// The window the export created last; read only to hand it to showReportWindow.
extern QPointer<QDialog> lastReportWindow;

// How far the server's clock may be from ours in a modal call, in days (inclusive).
inline constexpr double kClockTolerance = 0.125;

// Shows form. Modal: refused with a warning (form destroyed unseen) when the
// clocks differ by more than the tolerance, otherwise shown until it closes
// and then destroyed. Modeless: shown, and left alive until unload (closing
// only hides it). The server's clock is read in both cases; its failure is
// raised with the form left to the application object.
void showReportWindow(QDialog *form, bool modal);

// Creates a window owned by the application object and hands it to showReportWindow.
void Ex_F_RCarcacasDesclassificadasPHV6(bool modal);

} // namespace r11::frame

#pragma once
// The report export: creates a report window and shows it, modally after
// checking that the database server's clock agrees with ours, or modelessly.
#include <QDialog>
#include <QPointer>

namespace r11::frame {

// Creates a new, not yet visible report window: the R11 window on the global
// connection unless a test puts another here; while it is unset the export
// raises an error.
using ReportWindowFactory = QDialog *(*)(QWidget *owner);
extern ReportWindowFactory reportWindowFactory;

// The window the export created last, for tests and benchmarks to reach it;
// null once that window is destroyed (a modal one when it closes).
extern QPointer<QDialog> lastReportWindow;

// How far the server's clock may be from ours in a modal call, in days (inclusive).
inline constexpr double kClockTolerance = 0.125;

// Shows window. Modal: refused with a warning (window destroyed unseen) when
// the clocks differ by more than the tolerance, otherwise shown until it
// closes and then destroyed. Modeless: shown, and left alive until unload
// (closing only hides it). The server's clock is read in both cases; its
// failure is raised with the window left to the application object.
void showReportWindow(QDialog *window, bool modal);

// Creates a window owned by the application object and hands it to showReportWindow.
void Ex_F_RCarcacasDesclassificadasPHV6(bool modal);

} // namespace r11::frame

#include "reportexport.h"

#include "application.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "plugin.h"
#include "reportwindow/declassifiedcarcasseswindow.h"
#include "session/routines.h"
#include "session/sessionmodule.h"
#include "widgets/messages.h"

#include <QDateTime>
#include <QDialog>
#include <QScopeGuard>
#include <cmath>
#include <memory>

namespace r11::frame {

namespace {
QDialog *newReportWindow(QWidget *owner)
{
    return reportwindow::createReportWindow(session::globalConnection(), owner);
}
} // namespace

ReportWindowFactory reportWindowFactory = &newReportWindow;
QPointer<QDialog> lastReportWindow;

namespace {

// The server answers to the second, so our clock is read to the second too and
// the clocks are compared in whole seconds: a difference of exactly the
// tolerance passes whichever clock is ahead, free of rounding in the day fractions.
bool clocksAgree(double server, double local)
{
    const long long difference = std::llround((server - local) * 86400.0);
    const long long tolerance = std::llround(kClockTolerance * 86400.0);
    return std::llabs(difference) <= tolerance;
}

double localClock()
{
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return toOleDate(now);
}

} // namespace

void showReportWindow(QDialog *window, bool modal)
{
    const double server = session::serverDateTime();
    const double local = localClock();
    if (!modal) {
        window->show();
        return;
    }
    std::unique_ptr<QDialog> owned(window);
    if (!clocksAgree(server, local)) {
        widgets::showWarning(QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        return;
    }
    window->exec();
}

void Ex_F_RCarcacasDesclassificadasPHV6(bool modal)
{
    // The window made now, and the first connect when DBSyncXE could not make
    // it, bring Qt globals of their own, which must outlive their release.
    const auto fileRelease = qScopeGuard(&fileReleaseAtExit);
    if (!reportWindowFactory)
        throw Error(QStringLiteral("A janela do relatório \"R11 - Carcaças Desclassificadas - pH\" não está "
                                   "disponível nesta versão da biblioteca."));
    requireDBSyncXE();
    ensureApplication();
    // A modal window waits until the user closes it, and nobody can close one
    // that no display shows: the call would never return.
    if (modal && withoutDisplay())
        throw Error(QStringLiteral("Não há tela neste processo (DISPLAY vazio): a janela do relatório não pode ser "
                                   "aberta de forma modal. Abra-a numa sessão com tela, ou gere o relatório com o "
                                   "r11-report."));
    // Likewise on a platform chosen that shows nothing, before the clock
    // check, whose warning box would wait as long.
    if (const QString platform = invisiblePlatform(); modal && !platform.isEmpty())
        throw Error(QStringLiteral("A plataforma gráfica \"%1\" (QT_QPA_PLATFORM) não mostra janelas: a janela do "
                                   "relatório não pode ser aberta de forma modal. Abra-a numa sessão com tela, ou "
                                   "gere o relatório com o r11-report.")
                        .arg(platform));
    QDialog *window = reportWindowFactory(nullptr);
    adoptWindow(window);
    lastReportWindow = window;
    showReportWindow(window, modal);
}

} // namespace r11::frame

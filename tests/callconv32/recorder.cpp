/*
 * Counts each forwarded call and keeps its argument in one shared struct, which the test clears
 * before a call and reads afterwards.
 */
#include "recorder.h"

#include "frame/plugin.h"
#include "frame/reportexport.h"

#include <cstring>

namespace callconv32 {
Received received;
}

namespace r11::frame {

using callconv32::received;

void DBSyncXE(const char *parameters)
{
    ++received.dbSyncCalls;
    received.parameters = parameters;
}

void SetEmpresa(double empresa)
{
    ++received.setEmpresaCalls;
    std::memcpy(&received.empresaBits, &empresa, sizeof empresa);
}

void Ex_F_RCarcacasDesclassificadasPHV6(bool modal)
{
    ++received.reportCalls;
    received.modal = modal;
}

void LibExit()
{
    ++received.libExitCalls;
}

void atExportBoundary(const std::function<void()> &work, const char *exportName)
{
    (void)exportName;
    ++received.boundaryCalls;
    // Run before returning, so the inner call is already recorded when the export returns.
    work();
}

} // namespace r11::frame

// The plug-in's export table: the four C-linkage functions of r11ph.h and
// nothing else. Each one only crosses the boundary into the library.
#include "frame/plugin.h"
#include "frame/reportexport.h"
#include "r11ph.h"

extern "C" {

R11PH_EXPORT void R11PH_CALL DBSyncXE(int, int, const char *parameters)
{
    r11::frame::atExportBoundary([&] { r11::frame::DBSyncXE(parameters); }, "DBSyncXE");
}

R11PH_EXPORT void R11PH_CALL SetEmpresa(double empresa)
{
    r11::frame::atExportBoundary([&] { r11::frame::SetEmpresa(empresa); }, "SetEmpresa");
}

R11PH_EXPORT void R11PH_CALL Ex_F_RCarcacasDesclassificadasPHV6(int, unsigned char modal)
{
    r11::frame::atExportBoundary(
        [&] { r11::frame::Ex_F_RCarcacasDesclassificadasPHV6(modal != 0); }, "Ex_F_RCarcacasDesclassificadasPHV6");
}

R11PH_EXPORT void R11PH_CALL LibExit(void)
{
    r11::frame::atExportBoundary([] { r11::frame::LibExit(); }, "LibExit");
}

} // extern "C"

#pragma once
// Test double of the plug-in's inside for the 32-bit calling-convention test:
// exports.cpp includes "frame/plugin.h" and finds this one first, so the real
// export layer is compiled unchanged and forwards here. The real library is
// 64-bit only on this machine (Qt), and what it does is not this test's subject.
#include <functional>

namespace r11::frame {

void DBSyncXE(const char *parameters);
void SetEmpresa(double empresa);
void LibExit();
void atExportBoundary(const std::function<void()> &work, const char *exportName);

} // namespace r11::frame

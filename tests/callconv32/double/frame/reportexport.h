#pragma once
// Test double of the report export (see plugin.h beside this file).
namespace r11::frame {

void Ex_F_RCarcacasDesclassificadasPHV6(bool modal);

} // namespace r11::frame

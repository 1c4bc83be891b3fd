#pragma once
// Bodies of the plant's routines, written in the production dialect: the
// embedded database runs them as they stand, the server turns each into a
// function of its own. Parameters are named; :USUARIO is the session's user.
namespace r11::sql::RoutineBodies {

extern const char *const kPermissaoEmpresa; // (:EMPRESA) -> count
extern const char *const kTotalAbatidoRastreado; // (:LINHA, :DATA) -> count
extern const char *const kPropriedadeRuralLoteCidade; // (:LOTE) -> text
extern const char *const kNomePecuaristaLote; // (:LOTE) -> text
extern const char *const kPropriedadeRuralLote; // (:LOTE) -> text

} // namespace r11::sql::RoutineBodies

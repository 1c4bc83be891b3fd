#pragma once
// Bodies of the plant's routines, written in the production dialect: the
// embedded database runs them as they stand, the server turns each into a
// function of its own (and its statements may run a body in place of a call).
// Parameters are named; :USUARIO is the session's user.
#include <QString>
#include <QStringList>

namespace r11::sql::RoutineBodies {

extern const char *const kPermissaoEmpresa; // (:EMPRESA) -> count
extern const char *const kTotalAbatidoRastreado; // (:LINHA, :DATA) -> count
extern const char *const kPropriedadeRuralLoteCidade; // (:LOTE) -> text
extern const char *const kNomePecuaristaLote; // (:LOTE) -> text
extern const char *const kPropriedadeRuralLote; // (:LOTE) -> text

struct Body {
    const char *routine; // as the catalog names it
    const char *text;
    QStringList parameters; // in the order of the routine's arguments
    bool ownerOnly = false; // reads what the role may not (the users' companies)
};

// Every routine that has a body.
const QList<Body> &all();
// The body of a routine, or null when it has none (a built-in of the session).
const Body *of(const QString &routine);

} // namespace r11::sql::RoutineBodies

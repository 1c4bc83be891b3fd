/*
 * Pairs routine names with SELECT texts and looks the texts up by name. The constants hold the
 * queries, all() lists them with their parameters in argument order, and of() searches that list.
 * A parameter's name has to be spelled alike in the text and in the list; :USUARIO stays out of
 * the list because the session supplies it.
 */
#include "routinebodies.h"

namespace r11::sql::RoutineBodies {

const char *const kPermissaoEmpresa
    = "SELECT COUNT(*) FROM TALVEX.USUARIO_EMPRESA WHERE USUARIO = :USUARIO AND CODIGO_EMPRESA = :EMPRESA";
const char *const kTotalAbatidoRastreado
    = "SELECT COUNT(*) FROM TALVEX_PEC.REGISTRO_ABATE R WHERE R.ID_LINHA_PRODUCAO = :LINHA "
      "AND R.DATA_ABATE = :DATA AND R.ID_DIA IS NOT NULL";
// DECODE counts two nulls as equal, so a missing city leaves the bare name, while NOME 'Boa
// Vista', CIDADE 'Lins' and UF 'SP' give 'Boa Vista - Lins/SP'. The (+) keeps the row when no CEP
// matches.
const char *const kPropriedadeRuralLoteCidade
    = "SELECT PR.NOME || DECODE(C.CIDADE, NULL, NULL, ' - ' || C.CIDADE || '/' || C.UF) "
      "FROM TALVEX_PEC.LOTE_ABATE L, TALVEX_PEC.ORDEM_COMPRA_GADO O, TALVEX_PEC.PROPRIEDADE_RURAL PR, TALVEX_FIN.CEP C "
      "WHERE L.ID_LOTE_ABATE = :LOTE AND O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "AND PR.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL AND C.CEP(+) = PR.CEP";
const char *const kNomePecuaristaLote
    = "SELECT P.NOME FROM TALVEX_PEC.LOTE_ABATE L, TALVEX_PEC.ORDEM_COMPRA_GADO O, TALVEX_PEC.PECUARISTA P "
      "WHERE L.ID_LOTE_ABATE = :LOTE AND O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "AND P.ID_PECUARISTA = O.ID_PECUARISTA";
const char *const kPropriedadeRuralLote
    = "SELECT PR.NOME FROM TALVEX_PEC.LOTE_ABATE L, TALVEX_PEC.ORDEM_COMPRA_GADO O, TALVEX_PEC.PROPRIEDADE_RURAL PR "
      "WHERE L.ID_LOTE_ABATE = :LOTE AND O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "AND PR.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL";

} // namespace r11::sql::RoutineBodies

namespace r11::sql::RoutineBodies {

const QList<Body> &all()
{
    // Built on the first call and kept until the program ends, so the pointers of() hands out stay
    // valid.
    static const QList<Body> bodies {
        {"TALVEX.PERMISSAO_EMPRESA", kPermissaoEmpresa, {QStringLiteral("EMPRESA")}, true},
        {"TALVEX_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO", kTotalAbatidoRastreado,
            {QStringLiteral("LINHA"), QStringLiteral("DATA")}},
        {"TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE_CIDADE", kPropriedadeRuralLoteCidade,
            {QStringLiteral("LOTE")}},
        {"TALVEX_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE", kNomePecuaristaLote, {QStringLiteral("LOTE")}},
        {"TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE", kPropriedadeRuralLote, {QStringLiteral("LOTE")}},
    };
    return bodies;
}

const Body *of(const QString &routine)
{
    for (const Body &b : all())
        if (routine.compare(QLatin1String(b.routine), Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

} // namespace r11::sql::RoutineBodies

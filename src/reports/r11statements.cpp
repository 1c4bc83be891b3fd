/*
 * Holds the report's SQL as text and hands it out; nothing here runs a statement. The dataset
 * statements go out as one string per SQL line, while the two lookups are glued into a single
 * string around a company number and a date literal. Several statements read key lists from
 * TALVEX.CLAUSULA_IN: key 3 holds chambers, key 4 lots and key 5 legend codes. Those rows must
 * therefore be written before the statement that reads them is run.
 */
#include "r11statements.h"

// The texts stay exactly as the plant's production server has always run them,
// odd spacing included; the embedded database answers the same texts.

namespace r11::reports::statements {

namespace {

// The decode gives 1 to lines of the company that Get_Empresa returns and 2 to the others, so that
// company's lines sort first and each block then runs by description.
const char16_t *const kLineListSql[] = {
    u"select /*PRG#8430*/ *",
    u" from(",
    u"select l.id_linha_producao,",
    u"       l.codigo_empresa,",
    u"       l.descricao descricao,",
    u"       decode(l.codigo_empresa, TALVEX.PKG_TALVEX.Get_Empresa, 1, 2) campo_ordem",
    u"from talvex_pcp.linha_producao l,",
    u"     talvex_fis.empresa e",
    u"where l.codigo_empresa = e.codigo_empresa",
    u"  AND l.Ativa=1",
    u"  AND TALVEX.PERMISSAO_EMPRESA( e.codigo_empresa) = 1",
    u"  AND l.tipo_processo = 'M'",
    u")order by campo_ordem, descricao",
};

// An empty key list would match nothing under IN, so the FILTRAR flags decide: 0 lets every lot or
// chamber through, 1 keeps only those listed. A NULL :DATA_ABATE equals no date and gives no rows.
// Inside the EXISTS, H means HISTORICO_ANOMALIA and hides the outer H. The destination comes from
// the carcass's PROCEDENCIA_PH, or from its lot when that is NULL. CAMARA is zero-padded text, so
// chamber 7 sorts before 12. The final ORDER BY keeps the rows of a lot, and of a chamber within
// it, together. Adjacent literals without a comma form one line.
const char16_t *const kReportSql[] = {
    u"SELECT TMP.*",
    u"  FROM(",
    u"        SELECT 'Serviço de Inspeção Federal - '||CASE WHEN (NOT (LP.SIF IS NULL)) AND (NOT (LP.LOCAL_PRODUCAO IS "
    u"NULL)) THEN",
    u"                                         LP.SIF||' - '||LP.LOCAL_PRODUCAO",
    u"                                 ELSE (E.SIF||' - '|| NVL(LP.LOCAL_PRODUCAO,(E.CIDADE || '-' || E.UF))) END SIF,",
    u"               TALVEX_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO(:ID_LINHA_PRODUCAO, :DATA_ABATE) "
    u"TOTAL_ABATIDO,",
    u"               SUBSTR(TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE_CIDADE(R.ID_LOTE_ABATE),0,200) "
    u"PROPRIEDADE_RURAL,",
    u"               SUBSTR(TALVEX_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE (R.ID_LOTE_ABATE),0,200) PECUARISTA,",
    u"               L.ID_LOTE_ABATE ,",
    u"               L.SEQUENCIA LOTE,",
    u"               R.SEQUENCIA_ABATE,",
    u"               DECODE(NVL(PR.UTILIZA_DESCLASSIFICACAO_BANDA, 0), 0, 'AB', DECODE(HI.BANDA,1,'A','B')) BANDA,",
    u"               DA.CLASSIFICACAO_RASTREABILIDADE,",
    u"               DA.SIGLA,",
    u"               NVL(D.NUMERO_DIA,R.NUMERO_BRINCO) RASTREABILIDADE,",
    u"               H.DATA_ABERTURA_CAMARA,",
    u"               'PH' DESCLASSIFICACAO,",
    u"               HI.VALOR_PH,",
    u"               TO_CHAR(C.NUMERO_CAMARA, '000') CAMARA,",
    u"               C.DESCRICAO,",
    u"               :DATA_ABATE P_DATA_ABATE,",
    u"               LP.ID_LINHA_PRODUCAO||' - '||LP.DESCRICAO LINHA_PRODUCAO,",
    u"               TRIM(USER) USUARIO",
    u"          FROM TALVEX_PEC.HISTORICO_ABERTURA_CAMARA H,",
    u"               TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM HI,",
    u"               TALVEX_PCP.LINHA_PRODUCAO LP,",
    u"               TALVEX_FIS.EMPRESA E,",
    u"               TALVEX_MAT.CAMARA C,",
    u"               TALVEX_PEC.REGISTRO_ABATE R,",
    u"               TALVEX_PEC.TIPIFICACAO_GADO T,",
    u"               TALVEX_PEC.DESTINO_ABATE DA,",
    u"               TALVEX_PEC.ORDEM_COMPRA_GADO O,",
    u"               TALVEX_PEC.PROPRIEDADE_RURAL PR,",
    u"               TALVEX_FIN.CEP CEP,",
    u"               TALVEX_PEC.LOTE_ABATE L,",
    u"               TALVEX_PEC.DIA D,",
    u"               TALVEX_PEC.PARAMETROS PR",
    u"         WHERE PR.CODIGO_EMPRESA(+)           = O.CODIGO_EMPRESA",
    u"           AND H.ID_HISTORICO_ABERTURA_CAMARA = HI.ID_HISTORICO_ABERTURA_CAMARA",
    u"           AND DA.ID_DESTINO_ABATE            = NVL(R.PROCEDENCIA_PH, L.ID_DESTINO_ABATE)",
    u"           AND R.ID_LOTE_ABATE                = L.ID_LOTE_ABATE",
    u"           AND O.ID_ORDEM_COMPRA_GADO         = L.ID_ORDEM_COMPRA_GADO",
    u"           AND O.ID_PROPRIEDADE_RURAL         = PR.ID_PROPRIEDADE_RURAL",
    u"           AND PR.CEP                         = CEP.CEP",
    u"           AND R.ID_TIPIFICACAO               = T.ID_TIPIFICACAO_GADO",
    u"           AND HI.ID_REGISTRO_ABATE           = R.ID_REGISTRO_ABATE",
    u"           AND R.CODIGO_EMPRESA               = E.CODIGO_EMPRESA  ",
    u"           AND R.ID_DIA                       = D.ID_DIA (+)",
    u"           AND H.ID_LINHA_PRODUCAO            = LP.ID_LINHA_PRODUCAO",
    u"           AND H.ID_CAMARA                    = C.ID_CAMARA",
    u"           AND H.ID_LINHA_PRODUCAO            = :ID_LINHA_PRODUCAO",
    u"           AND H.DATA_ABATE                   = :DATA_ABATE",
    u"           AND EXISTS (SELECT 1",
    u"                        FROM TALVEX_PEC.HISTORICO_ANOMALIA H ",
    u"                       WHERE H.ID_REGISTRO_ABATE = HI.ID_REGISTRO_ABATE ",
    u"                         AND H.MOTIVO_DESCLASSIFICACAO = 'PH' ) ",
    u"           AND (((:FILTRARLOTE = 1) AND",
    u"                 (L.SEQUENCIA IN (SELECT NUMERO FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 4))) OR",
    u"                (:FILTRARLOTE = 0))",
    u"           AND (((:FILTRARCAMARA = 1) AND",
    u"                 (C.CODIGO_CAMARA IN (SELECT NUMERO FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 3))) OR",
    u"                (:FILTRARCAMARA = 0))",
    u") TMP",
    u"ORDER BY TMP.LOTE, TMP.CAMARA, TMP.SEQUENCIA_ABATE, TMP.BANDA",
};

const char16_t *const kEmissionSql[] = {
    u"select data_emissao_relatorio",
    u"  from talvex_pec.parametros",
    u"  where codigo_empresa = :codigo_empresa",
};

// Grouping merges rows that share code and description, and MIN then places the merged row:
// priorities 5 and 2 print once, at 2. The codes are text, hence CARACTER here where the lot and
// chamber lists use NUMERO.
const char16_t *const kLegendSql[] = {
    u"SELECT A.SIGLA,",
    u"       A.DESCRICAO",
    u"  FROM TALVEX_PEC.DESTINO_ABATE A",
    u" WHERE A.SIGLA IN (SELECT CARACTER FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 5)",
    u"GROUP BY A.SIGLA, A.DESCRICAO",
    u" ORDER BY MIN(A.PRIORIDADE)",
};

// Ends right after the equals sign, because the company number is appended directly. For lot 12
// the description column starts with "( 12 )", followed by the producer, a dash and the property.
const char16_t kLotLookupHead[] = u"select 0 SEL       ,l.sequencia \"Sequência\"      ,'( '||l.sequencia||' "
                                  u")'||talvex_pec.pkg_lote_abate.nome_pecuarista_lote(l.id_lote_abate)||' - "
                                  u"'||talvex_pec.pkg_lote_abate.propriedade_rural_lote(l.id_lote_abate) \"Propriedade "
                                  u"Rural\"  from talvex_pec.lote_abate l       ,talvex_pec.ordem_compra_gado o  where "
                                  u"l.id_ordem_compra_gado = o.id_ordem_compra_gado    and o.codigo_empresa = ";
// The leading blanks keep the company number apart from "and"; without them the two would run
// together.
const char16_t kLotLookupDate[] = u"   and l.data =  ";
// Hides lots already listed under key 4, so the picker offers only those the user has not entered
// yet.
const char16_t kLotLookupNotListed[]
    = u"   and not exists (select 1 from talvex.clausula_in c where c.chave = 4 and c.numero = l.sequencia) ";
const char16_t kLotLookupOrder[] = u" order by l.sequencia ";

// Offers active chambers of type 'C' that are not yet listed under key 3 and that have a storage
// address in the company. It stops inside the first EXISTS, at the point where the company number
// goes.
const char16_t kChamberLookupHead[]
    = u"SELECT 0 SEL,        C.CODIGO_CAMARA \"Código\",        C.DESCRICAO \"Descrição\" ,        C.ATIVO     FROM "
      u"TALVEX_MAT.CAMARA C  WHERE C.ATIVO = 1    AND C.TIPO_CAMARA = 'C'   AND C.CODIGO_CAMARA NOT IN (SELECT NUMERO "
      u"FROM TALVEX.CLAUSULA_IN C WHERE C.CHAVE = 3)    AND EXISTS (SELECT 1                   FROM "
      u"TALVEX_MAT.ENDERECO_ALMOXARIFADO E                      ,TALVEX_MAT.ALMOXARIFADO A                 WHERE "
      u"E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO                   AND A.CODIGO_EMPRESA = ";
// The first piece closes the EXISTS left open by the head; the rest opens a second one, which
// requires an opening record for the slaughter date, and stops where the date literal goes.
const char16_t *const kChamberLookupMiddle[] = {
    u"                  AND E.ID_CAMARA = C.ID_CAMARA) ",
    u"   AND EXISTS (SELECT 1  ",
    u"                FROM TALVEX_PEC.HISTORICO_ABERTURA_CAMARA H ",
    u"               WHERE H.ID_CAMARA   =  C.ID_CAMARA  ",
    u"                 AND H.DATA_ABATE  =  ",
};
// Closes the second EXISTS once the date is in place.
const char16_t kChamberLookupClose[] = u")";
const char16_t kChamberLookupOrder[] = u" ORDER BY C.CODIGO_CAMARA ASC   ";

// N is deduced from the array, so a statement can gain or lose lines without a count to update.
// Each piece is read up to its terminating zero.
template <std::size_t N> QStringList toLines(const char16_t *const (&lines)[N])
{
    QStringList out;
    out.reserve(qsizetype(N));
    for (const char16_t *line : lines)
        out.append(QString::fromUtf16(line));
    return out;
}

} // namespace

QStringList lineList()
{
    return toLines(kLineListSql);
}
QStringList reportRows()
{
    return toLines(kReportSql);
}
QStringList emissionSwitch()
{
    return toLines(kEmissionSql);
}
QStringList legend()
{
    return toLines(kLegendSql);
}

// Both values are pasted in as they come, with no quoting added. Company 7 gives "o.codigo_empresa
// = 7   and l.data =  " followed by the literal, then the key 4 exclusion and the ordering.
QString lotLookup(const QString &company, const QString &dateLiteral)
{
    return QString::fromUtf16(kLotLookupHead) + company + QString::fromUtf16(kLotLookupDate) + dateLiteral
        + QString::fromUtf16(kLotLookupNotListed) + QString::fromUtf16(kLotLookupOrder);
}

// The order of the pieces is fixed by the brackets: head, company, middle pieces, date, closing
// bracket, ordering. Moving one leaves an EXISTS unbalanced.
QString chamberLookup(const QString &company, const QString &dateLiteral)
{
    QString sql = QString::fromUtf16(kChamberLookupHead) + company;
    for (const char16_t *piece : kChamberLookupMiddle)
        sql += QString::fromUtf16(piece);
    return sql + dateLiteral + QString::fromUtf16(kChamberLookupClose) + QString::fromUtf16(kChamberLookupOrder);
}

} // namespace r11::reports::statements

/*
 * Supplies SQL texts, some fixed and some assembled from arguments, for the tests to run against
 * the plant database. They follow a session's course: role, language parameters and company first,
 * then the lists in TALVEX.CLAUSULA_IN, then the queries that filter by those lists. The key CHAVE
 * tells the lists apart: 3 holds chamber codes, 4 lot sequences and 5 the legend's acronyms. The
 * report includes what is listed under 3 and 4, while the two lookups leave it out, so that they
 * offer only what is not yet chosen.
 */
#pragma once
// The production statement texts that the plant database must answer, as the
// session, shared routines and report code write them. Kept here as the tests'
// own copies: the code that runs them owns the originals.
#include <QDate>
#include <QString>
#include <QStringList>

namespace r11::plantdb::test {

// Session set-up.
inline QString roleStatement(const QString &password)
{
    // The password is part of the text, not a bound value. The double quotes keep its case and its
    // spaces, as in "papel de teste".
    return QStringLiteral("SET ROLE TALVEX_USER IDENTIFIED BY \"%1\"").arg(password);
}
inline const QString kSetNls = QStringLiteral("BEGIN TALVEX.SET_NLS_PARAMETERS; END;");
// The semicolon after END belongs to the block and is not a separator. The company is bound by the
// name empresa, after the text is set.
inline const QString kSetEmpresa = QStringLiteral("BEGIN TALVEX.PKG_TALVEX.SET_EMPRESA(:empresa); END;");

// Shared routines.
inline const QString kServerClock = QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL");
// One statement in two lines, to be added in this order; the second begins with a space, so the
// two also join without a line break.
inline const QStringList kLogo = {QStringLiteral("SELECT LOGOTIPO FROM TALVEX_FIS.EMPRESA"),
    QStringLiteral(" WHERE CODIGO_EMPRESA = TALVEX.PKG_TALVEX.GET_EMPRESA")};
// Run before a list is filled again: insertList() only adds rows, so values from an earlier choice
// would otherwise stay in the filter. Lists under other keys are untouched.
inline const QString kClearList = QStringLiteral("DELETE TALVEX.CLAUSULA_IN WHERE CHAVE = :Chave");
inline QStringList insertList(const QString &columnLine)
{
    // The first line opens a parenthesis that columnLine must close. With kColumnNumero the text
    // reads ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS ). Each execution adds one value, and
    // :DADOS must suit the column named.
    return {QStringLiteral("INSERT INTO TALVEX.CLAUSULA_IN ( CHAVE , "), columnLine,
        QStringLiteral("VALUES ( :CHAVE , :DADOS )")};
}
inline const QString kColumnNumero = QStringLiteral("NUMERO ) ");
inline const QString kColumnData = QStringLiteral("DATA )");
inline const QString kColumnCaracter = QStringLiteral("CARACTER ) ");

// Report data.
inline const QString kLineList = QString::fromUtf8(R"(select /*PRG#8430*/ *
 from(
select l.id_linha_producao,
       l.codigo_empresa,
       l.descricao descricao,
       decode(l.codigo_empresa, TALVEX.PKG_TALVEX.Get_Empresa, 1, 2) campo_ordem
from talvex_pcp.linha_producao l,
     talvex_fis.empresa e
where l.codigo_empresa = e.codigo_empresa
  AND l.Ativa=1
  AND TALVEX.PERMISSAO_EMPRESA( e.codigo_empresa) = 1
  AND l.tipo_processo = 'M'
)order by campo_ordem, descricao)");

// Each filter has a switch. With :FILTRARLOTE = 1 only lots listed under key 4 pass: if it holds
// 12 and 15, just those two, and if it is empty, none. With 0 the list is ignored; any other value
// returns no rows. :FILTRARCAMARA does the same with key 3. :DATA_ABATE occurs three times and
// :ID_LINHA_PRODUCAO twice, each with one value throughout. Inside the EXISTS, H is the anomaly
// table and hides the outer H, while HI still refers to the outer row. CAMARA is padded to three
// digits, so sorting it as text puts 007 before 012.
inline const QString kReport = QString::fromUtf8(R"(SELECT TMP.*
  FROM(
        SELECT 'Serviço de Inspeção Federal - '||CASE WHEN (NOT (LP.SIF IS NULL)) AND (NOT (LP.LOCAL_PRODUCAO IS NULL)) THEN
                                         LP.SIF||' - '||LP.LOCAL_PRODUCAO
                                 ELSE (E.SIF||' - '|| NVL(LP.LOCAL_PRODUCAO,(E.CIDADE || '-' || E.UF))) END SIF,
               TALVEX_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO(:ID_LINHA_PRODUCAO, :DATA_ABATE) TOTAL_ABATIDO,
               SUBSTR(TALVEX_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE_CIDADE(R.ID_LOTE_ABATE),0,200) PROPRIEDADE_RURAL,
               SUBSTR(TALVEX_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE (R.ID_LOTE_ABATE),0,200) PECUARISTA,
               L.ID_LOTE_ABATE ,
               L.SEQUENCIA LOTE,
               R.SEQUENCIA_ABATE,
               DECODE(NVL(PR.UTILIZA_DESCLASSIFICACAO_BANDA, 0), 0, 'AB', DECODE(HI.BANDA,1,'A','B')) BANDA,
               DA.CLASSIFICACAO_RASTREABILIDADE,
               DA.SIGLA,
               NVL(D.NUMERO_DIA,R.NUMERO_BRINCO) RASTREABILIDADE,
               H.DATA_ABERTURA_CAMARA,
               'PH' DESCLASSIFICACAO,
               HI.VALOR_PH,
               TO_CHAR(C.NUMERO_CAMARA, '000') CAMARA,
               C.DESCRICAO,
               :DATA_ABATE P_DATA_ABATE,
               LP.ID_LINHA_PRODUCAO||' - '||LP.DESCRICAO LINHA_PRODUCAO,
               TRIM(USER) USUARIO
          FROM TALVEX_PEC.HISTORICO_ABERTURA_CAMARA H,
               TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM HI,
               TALVEX_PCP.LINHA_PRODUCAO LP,
               TALVEX_FIS.EMPRESA E,
               TALVEX_MAT.CAMARA C,
               TALVEX_PEC.REGISTRO_ABATE R,
               TALVEX_PEC.TIPIFICACAO_GADO T,
               TALVEX_PEC.DESTINO_ABATE DA,
               TALVEX_PEC.ORDEM_COMPRA_GADO O,
               TALVEX_PEC.PROPRIEDADE_RURAL PR,
               TALVEX_FIN.CEP CEP,
               TALVEX_PEC.LOTE_ABATE L,
               TALVEX_PEC.DIA D,
               TALVEX_PEC.PARAMETROS PR
         WHERE PR.CODIGO_EMPRESA(+)           = O.CODIGO_EMPRESA
           AND H.ID_HISTORICO_ABERTURA_CAMARA = HI.ID_HISTORICO_ABERTURA_CAMARA
           AND DA.ID_DESTINO_ABATE            = NVL(R.PROCEDENCIA_PH, L.ID_DESTINO_ABATE)
           AND R.ID_LOTE_ABATE                = L.ID_LOTE_ABATE
           AND O.ID_ORDEM_COMPRA_GADO         = L.ID_ORDEM_COMPRA_GADO
           AND O.ID_PROPRIEDADE_RURAL         = PR.ID_PROPRIEDADE_RURAL
           AND PR.CEP                         = CEP.CEP
           AND R.ID_TIPIFICACAO               = T.ID_TIPIFICACAO_GADO
           AND HI.ID_REGISTRO_ABATE           = R.ID_REGISTRO_ABATE
           AND R.CODIGO_EMPRESA               = E.CODIGO_EMPRESA  
           AND R.ID_DIA                       = D.ID_DIA (+)
           AND H.ID_LINHA_PRODUCAO            = LP.ID_LINHA_PRODUCAO
           AND H.ID_CAMARA                    = C.ID_CAMARA
           AND H.ID_LINHA_PRODUCAO            = :ID_LINHA_PRODUCAO
           AND H.DATA_ABATE                   = :DATA_ABATE
           AND EXISTS (SELECT 1
                        FROM TALVEX_PEC.HISTORICO_ANOMALIA H 
                       WHERE H.ID_REGISTRO_ABATE = HI.ID_REGISTRO_ABATE 
                         AND H.MOTIVO_DESCLASSIFICACAO = 'PH' ) 
           AND (((:FILTRARLOTE = 1) AND
                 (L.SEQUENCIA IN (SELECT NUMERO FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 4))) OR
                (:FILTRARLOTE = 0))
           AND (((:FILTRARCAMARA = 1) AND
                 (C.CODIGO_CAMARA IN (SELECT NUMERO FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 3))) OR
                (:FILTRARCAMARA = 0))
) TMP
ORDER BY TMP.LOTE, TMP.CAMARA, TMP.SEQUENCIA_ABATE, TMP.BANDA)");

// The three lines form one query, answered per company through :codigo_empresa; the leading spaces
// keep the words apart however the lines are joined.
inline const QStringList kEmissionSwitch = {QStringLiteral("select data_emissao_relatorio"),
    QStringLiteral("  from talvex_pec.parametros"), QStringLiteral("  where codigo_empresa = :codigo_empresa")};

// The grouping shows a pair of acronym and description once, placed by its lowest priority: rows
// with priorities 5 and 2 become one line sorted at 2. An empty list under key 5 gives an empty
// legend.
inline const QString kLegend = QString::fromUtf8(R"(SELECT A.SIGLA,
       A.DESCRICAO
  FROM TALVEX_PEC.DESTINO_ABATE A
 WHERE A.SIGLA IN (SELECT CARACTER FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 5)
GROUP BY A.SIGLA, A.DESCRICAO
 ORDER BY MIN(A.PRIORIDADE))");

// The lot lookup: fixed text, company, date text as a literal, exclusion, order.
inline QString lotLookup(int company, const QString &dateText)
{
    // The date goes into the text as a literal, so a quote within it is doubled to remain part of
    // the value: a'b becomes a''b. The text is not checked for being a date.
    QString quoted = dateText;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QString::fromUtf8(
               R"(select 0 SEL       ,l.sequencia "Sequência"      ,'( '||l.sequencia||' )'||talvex_pec.pkg_lote_abate.nome_pecuarista_lote(l.id_lote_abate)||' - '||talvex_pec.pkg_lote_abate.propriedade_rural_lote(l.id_lote_abate) "Propriedade Rural"  from talvex_pec.lote_abate l       ,talvex_pec.ordem_compra_gado o  where l.id_ordem_compra_gado = o.id_ordem_compra_gado    and o.codigo_empresa = )")
        + QString::number(company) + QStringLiteral("   and l.data =  ") + QLatin1Char('\'') + quoted
        + QLatin1Char('\'')
        + QStringLiteral(
            "   and not exists (select 1 from talvex.clausula_in c where c.chave = 4 and c.numero = l.sequencia) ")
        + QStringLiteral(" order by l.sequencia ");
}

// The chamber lookup: fixed text, company, then the pieces around the date.
inline QString chamberLookup(int company, const QDate &date)
{
    // A chamber is offered when it is active, of type C, has an address in a store of the company
    // and was opened for the slaughter date. The company number completes the unfinished
    // comparison at the end of the first piece, and the next piece closes that EXISTS. Key 3 must
    // hold numbers only: a single null NUMERO makes NOT IN reject every chamber, which the NOT
    // EXISTS of lotLookup() would not do.
    return QString::fromUtf8(
               R"(SELECT 0 SEL,        C.CODIGO_CAMARA "Código",        C.DESCRICAO "Descrição" ,        C.ATIVO     FROM TALVEX_MAT.CAMARA C  WHERE C.ATIVO = 1    AND C.TIPO_CAMARA = 'C'   AND C.CODIGO_CAMARA NOT IN (SELECT NUMERO FROM TALVEX.CLAUSULA_IN C WHERE C.CHAVE = 3)    AND EXISTS (SELECT 1                   FROM TALVEX_MAT.ENDERECO_ALMOXARIFADO E                      ,TALVEX_MAT.ALMOXARIFADO A                 WHERE E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO                   AND A.CODIGO_EMPRESA = )")
        + QString::number(company) + QStringLiteral("                  AND E.ID_CAMARA = C.ID_CAMARA) ")
        + QStringLiteral("   AND EXISTS (SELECT 1  ")
        + QStringLiteral("                FROM TALVEX_PEC.HISTORICO_ABERTURA_CAMARA H ")
        + QStringLiteral("               WHERE H.ID_CAMARA   =  C.ID_CAMARA  ")
        + QStringLiteral("                 AND H.DATA_ABATE  =  ") + QLatin1Char('\'')
        + date.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('\'') + QStringLiteral(")")
        + QStringLiteral(" ORDER BY C.CODIGO_CAMARA ASC   ");
}

// The search dialog's statement around a lookup, with one condition line.
inline QString searchWrapper(const QString &sql, const QString &condition, const QString &activeLine = QString())
{
    // The lookup becomes the subquery T, so condition can name only the columns it returns, such
    // as "Código". The markers are mere comments: condition must bring its own WHERE, and
    // activeLine its own ORDER BY.
    QStringList lines = {QStringLiteral("SELECT T.*  FROM ("), sql, QStringLiteral(") T "),
        QStringLiteral("/* Clausula WHERE */"), condition, QStringLiteral("/* Clausula ORDER BY */")};
    // A null activeLine leaves the ORDER BY marker as the last line; an empty one that is not null
    // still adds a line, and so a final line break.
    if (!activeLine.isNull())
        lines << activeLine;
    return lines.join(QLatin1Char('\n'));
}

} // namespace r11::plantdb::test

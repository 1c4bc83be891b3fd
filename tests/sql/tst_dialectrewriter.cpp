// The production dialect as the embedded database reads it: one row per
// construct for the text, and one per semantic difference for the answer.
#include "base/errors.h"
#include "plantdb/session.h"
#include "sql/dialectrewriter.h"
#include "support/statements.h"

#include <QRegularExpression>
#include <QtTest>

using namespace r11::sql;
using namespace r11::plantdb;

namespace {

// Blanks do not matter to SQL; one blank stands for any run, none next to brackets and commas.
QString squeeze(QString s)
{
    // Blanks inside quoted text are collapsed as well, so these comparisons do not notice a change
    // in their number there.
    s = s.simplified();
    // For example "NVL( A, B ) FROM" becomes "NVL(A,B)FROM". The expected texts pass through here
    // too, so they may be written either way.
    s.replace(QRegularExpression(QStringLiteral(" ?([(),]) ?")), QStringLiteral("\\1"));
    return s;
}

// Rewrites for the embedded database, the target a context has unless told otherwise. The nls
// argument says whether the session's date set-up is taken as done.
QString rewrite(const QString &sql, bool nls = true, QStringList *secrets = nullptr)
{
    RewriteContext ctx;
    ctx.nlsDates = nls;
    // The rewriter hands each password to this callback and puts the returned marker into the SQL
    // in its place. The list is optional: without one the password is dropped.
    ctx.keepSecret = [secrets](const QString &secret) {
        if (secrets)
            *secrets << secret;
        return QStringLiteral("stand-in");
    };
    return DialectRewriter(ctx).rewrite(sql);
}

// An SQLite database in memory, prepared with the session's own functions such as those behind
// R11_CONCAT and R11_SUBSTR. It runs the rewritten text, so a test can compare answers and not
// just wording.
struct MemoryDb {
    MemoryDb()
    {
        sqlite3_open(":memory:", &db);
        state->enforce = false;
        prepareSession(db, state);
    }
    ~MemoryDb()
    {
        // Comes before the close because sqlite3_close() refuses a connection that still has
        // unfinalized statements and would leave it open.
        state->finalize();
        sqlite3_close(db);
    }
    // First column of the first row as text; "<null>" for null.
    QString value(const QString &productionSql, QStringList *names = nullptr)
    {
        // Held in a variable because SQLite reads the bytes through a plain pointer during the
        // prepare.
        const QByteArray sql = rewrite(productionSql).toUtf8();
        sqlite3_stmt *stmt = nullptr;
        // The message becomes the answer, so a failing comparison shows why SQLite refused the
        // text. A failed prepare leaves stmt null, with nothing to finalize.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return QStringLiteral("<error> ") + QString::fromUtf8(sqlite3_errmsg(db));
        QString out = QStringLiteral("<no row>");
        // The type is asked before the text, since reading a column as text may convert it and
        // make its type meaningless. The markers in angle brackets keep no row, null and an empty
        // text apart.
        if (sqlite3_step(stmt) == SQLITE_ROW)
            out = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                ? QStringLiteral("<null>")
                : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        // Names belong to the prepared statement, so they are there even without a row. A null
        // list ends the loop before its first step.
        for (int i = 0; names && i < sqlite3_column_count(stmt); ++i)
            *names << QString::fromUtf8(sqlite3_column_name(stmt, i));
        // Ends the life of the text SQLite returned, which out has already copied.
        sqlite3_finalize(stmt);
        return out;
    }
    sqlite3 *db = nullptr;
    std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
};

} // namespace

// Each _data() function fills a table, and Qt runs its partner once per row. The tests fall into
// three kinds: wording compared after squeeze(), answers obtained by running the text in MemoryDb,
// and statements that must raise a DatabaseError. Those whose names begin with server set
// Target::Server and look only at the text or the error; they need no PostgreSQL server.
class tst_DialectRewriter : public QObject {
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void semantics_data();
    void semantics();
    void refused_data();
    void refused();
    void rolePasswordStaysOutOfTheText();
    void outputNamesInUpperCaseUnlessQuoted();
    void boundValuesStayPlaceholders();
    void namesTheTablesRead();
    void serverText_data();
    void serverText();
    void serverListChangesRefused_data();
    void serverListChangesRefused();
    void serverRolePasswordGoesApart();
    void serverSeesEveryStatement_data();
    void serverSeesEveryStatement();
};

void tst_DialectRewriter::text_data()
{
    QTest::addColumn<QString>("production");
    QTest::addColumn<bool>("nls");
    QTest::addColumn<QString>("embedded");

    // SQLite has no procedures or blocks, so a call becomes a function in a SELECT, with the dots
    // of its name turned into double underscores.
    QTest::newRow("block with one procedure") << test::kSetNls << true << "SELECT TALVEX__SET_NLS_PARAMETERS()";
    QTest::newRow("block with a bound argument")
        << test::kSetEmpresa << true << "SELECT TALVEX__PKG_TALVEX__SET_EMPRESA(:empresa)";
    // Two calls become two columns of a single SELECT, in the order of the block.
    QTest::newRow("block with two procedures")
        << "BEGIN TALVEX.SET_NLS_PARAMETERS; TALVEX.PKG_TALVEX.SET_EMPRESA(2); END;" << true
        << "SELECT TALVEX__SET_NLS_PARAMETERS(),TALVEX__PKG_TALVEX__SET_EMPRESA(2)";
    // GET_EMPRESA stands bare in the production text and gains its brackets here. Schema and table
    // merge into one quoted name, and the table's own name is added as alias so that columns
    // qualified with it still resolve.
    QTest::newRow("routine without parentheses") << test::kLogo.join(QLatin1Char('\n')) << true
                                                 << "SELECT LOGOTIPO FROM \"TALVEX_FIS.EMPRESA\" EMPRESA WHERE "
                                                    "CODIGO_EMPRESA = TALVEX__PKG_TALVEX__GET_EMPRESA()";
    // Names without quotes are recognised in any case and written in upper case. DUAL becomes a
    // one-row subquery with the column DUMMY, under its old name.
    QTest::newRow("routine in mixed case")
        << "select decode(1, TALVEX.PKG_TALVEX.Get_Empresa, 1, 2) from dual" << true
        << "SELECT CASE WHEN(1)IS(TALVEX__PKG_TALVEX__GET_EMPRESA())THEN(1)ELSE(2)END FROM(SELECT 'X' AS DUMMY)DUAL";
    QTest::newRow("routine in lower case with blank before the arguments")
        << "select talvex_pec.pkg_lote_abate.nome_pecuarista_lote (l.id_lote_abate) from talvex_pec.lote_abate l"
        << true
        << "SELECT TALVEX_PEC__PKG_LOTE_ABATE__NOME_PECUARISTA_LOTE(L.ID_LOTE_ABATE) FROM \"TALVEX_PEC.LOTE_ABATE\" L";
    QTest::newRow("SYSDATE from DUAL") << test::kServerClock << true
                                       << "SELECT R11_SYSDATE() \"Data\" FROM(SELECT 'X' AS DUMMY)DUAL";
    // A TRIM that leaves nothing yields '' in SQLite but null in production; the NULLIF makes up
    // the difference.
    QTest::newRow("USER inside TRIM") << "SELECT TRIM(USER) USUARIO FROM DUAL" << true
                                      << "SELECT NULLIF(TRIM(R11_USER()),'')USUARIO FROM(SELECT 'X' AS DUMMY)DUAL";
    QTest::newRow("NVL") << "SELECT NVL(A, B) FROM T" << true << "SELECT COALESCE(A,B)FROM T";
    // After the first argument come pairs of value and result, and a single one left over is the
    // default: here two pairs and 'z'. IS replaces = because DECODE treats null as equal to null.
    QTest::newRow("DECODE with default") << "SELECT DECODE(A, 1, 'x', 2, 'y', 'z') FROM T" << true
                                         << "SELECT CASE WHEN(A)IS(1)THEN('x')WHEN(A)IS(2)THEN('y')ELSE('z')END FROM T";
    // No argument is left over, so there is no ELSE and a miss gives null.
    QTest::newRow("DECODE without default")
        << "SELECT DECODE(A, 1, 'x') FROM T" << true << "SELECT CASE WHEN(A)IS(1)THEN('x')END FROM T";
    QTest::newRow("TO_CHAR with a format") << "SELECT TO_CHAR(C.NUMERO_CAMARA, '000') CAMARA FROM T C" << true
                                           << "SELECT R11_TO_CHAR(C.NUMERO_CAMARA,'000')CAMARA FROM T C";
    // SQLite's own SUBSTR treats a start of 0 differently: 'abcdef' from 0 for 3 gives "ab" there,
    // not the "abc" that semantics_data() expects.
    QTest::newRow("SUBSTR") << "SELECT SUBSTR(X, 0, 200) FROM T" << true << "SELECT R11_SUBSTR(X,0,200)FROM T";
    QTest::newRow("DELETE without FROM") << test::kClearList << true
                                         << "DELETE FROM \"TALVEX.CLAUSULA_IN\" WHERE CHAVE = :Chave";
    // The mark sits on DIA, so DIA is the optional table: it moves into a LEFT JOIN and its
    // condition into ON. Left in WHERE, the condition would drop the rows without a match. The
    // unmarked condition stays where it was.
    QTest::newRow("(+) on the right side")
        << "SELECT 1 FROM TALVEX_PEC.REGISTRO_ABATE R, TALVEX_PEC.DIA D WHERE R.ID_DIA = D.ID_DIA (+) AND "
           "R.ID_LOTE_ABATE = 1"
        << true
        << "SELECT 1 FROM \"TALVEX_PEC.REGISTRO_ABATE\" R LEFT JOIN \"TALVEX_PEC.DIA\" D ON(R.ID_DIA = D.ID_DIA)"
           " WHERE R.ID_LOTE_ABATE = 1";
    // A LEFT JOIN needs the optional table on its right, so the two change places. The only
    // condition moves to ON and WHERE disappears with it.
    QTest::newRow("(+) on the left side, the optional table listed first")
        << "SELECT 1 FROM TALVEX_PEC.PARAMETROS P, TALVEX_PEC.ORDEM_COMPRA_GADO O WHERE P.CODIGO_EMPRESA(+) = "
           "O.CODIGO_EMPRESA"
        << true
        << "SELECT 1 FROM \"TALVEX_PEC.ORDEM_COMPRA_GADO\" O LEFT JOIN \"TALVEX_PEC.PARAMETROS\" P"
           " ON(P.CODIGO_EMPRESA = O.CODIGO_EMPRESA)";
    // The rewriter tells the two apart by their columns: CEP belongs to PROPRIEDADE_RURAL, which
    // keeps PR, while the column of PARAMETROS is requalified with the new alias PR_2, in the join
    // condition as well. Columns that do not settle the matter are in refused_data().
    QTest::newRow("two tables under one alias")
        << "SELECT PR.CEP, PR.UTILIZA_DESCLASSIFICACAO_BANDA FROM TALVEX_PEC.ORDEM_COMPRA_GADO O,"
           " TALVEX_PEC.PROPRIEDADE_RURAL PR, TALVEX_PEC.PARAMETROS PR"
           " WHERE PR.CODIGO_EMPRESA(+) = O.CODIGO_EMPRESA AND O.ID_PROPRIEDADE_RURAL = PR.ID_PROPRIEDADE_RURAL"
        << true
        << "SELECT PR.CEP,PR_2.UTILIZA_DESCLASSIFICACAO_BANDA FROM \"TALVEX_PEC.ORDEM_COMPRA_GADO\" O,"
           "\"TALVEX_PEC.PROPRIEDADE_RURAL\" PR LEFT JOIN \"TALVEX_PEC.PARAMETROS\" PR_2"
           " ON(PR_2.CODIGO_EMPRESA = O.CODIGO_EMPRESA) WHERE O.ID_PROPRIEDADE_RURAL = PR.ID_PROPRIEDADE_RURAL";
    QTest::newRow("comment") << "select /*PRG#8430*/ * from t" << true << "SELECT * FROM T";
    // The upper edge of the nesting limit; refused_data() holds the first depth beyond it, 101.
    QTest::newRow("100 nested parentheses, the most taken")
        << "SELECT " + QString(100, QLatin1Char('(')) + "1" + QString(100, QLatin1Char(')')) + " FROM T" << true
        << "SELECT " + QString(100, QLatin1Char('(')) + "1" + QString(100, QLatin1Char(')')) + " FROM T";
    QTest::newRow("trailing semicolons are no second statement") << "SELECT 1 FROM T;;" << true << "SELECT 1 FROM T";
    QTest::newRow("quoted identifier with accents keeps its case")
        << "select l.sequencia \"Sequência\" from t l" << true << "SELECT L.SEQUENCIA \"Sequência\" FROM T L";
    // Day comes before month: 04/03/2024 is 4 March and becomes 2024-03-04 with a time of
    // midnight. In that order of year, month and day, comparing texts also compares dates.
    QTest::newRow("dd/mm/yyyy compared with a DATE column after NLS")
        << "select 1 from talvex_pec.lote_abate l where l.data = '04/03/2024'" << true
        << "SELECT 1 FROM \"TALVEX_PEC.LOTE_ABATE\" L WHERE L.DATA = '2024-03-04 00:00:00'";
    // Without the NLS set-up the rewriter has no ground for reading the text as a date, so the
    // same statement keeps its literal.
    QTest::newRow("dd/mm/yyyy before NLS stays text")
        << "select 1 from talvex_pec.lote_abate l where l.data = '04/03/2024'" << false
        << "SELECT 1 FROM \"TALVEX_PEC.LOTE_ABATE\" L WHERE L.DATA = '04/03/2024'";
    // The type of the column on the other side decides, not the look of the literal.
    QTest::newRow("dd/mm/yyyy compared with a text column stays text")
        << "select 1 from talvex_fis.empresa e where e.cidade = '04/03/2024'" << true
        << "SELECT 1 FROM \"TALVEX_FIS.EMPRESA\" E WHERE E.CIDADE = '04/03/2024'";
    // SQLite's || gives null as soon as one operand is null, while production skips nulls. The
    // whole chain becomes a single call with three arguments.
    QTest::newRow("concatenation")
        << "SELECT LP.ID_LINHA_PRODUCAO||' - '||LP.DESCRICAO LINHA_PRODUCAO FROM T LP" << true
        << "SELECT R11_CONCAT(LP.ID_LINHA_PRODUCAO,' - ',LP.DESCRICAO)LINHA_PRODUCAO FROM T LP";
    // Production does not tell an empty text from null, so the comparison is not true for any row,
    // on either side.
    QTest::newRow("empty text is NULL") << "SELECT 1 FROM T WHERE A = ''" << true << "SELECT 1 FROM T WHERE A = NULL";
    // SQLite sorts nulls as the smallest value and production as the largest, so each key states
    // its place for them, by its own direction.
    QTest::newRow("ORDER BY puts nulls where production does")
        << "SELECT A FROM T ORDER BY A, B DESC" << true << "SELECT A FROM T ORDER BY A NULLS LAST,B DESC NULLS FIRST";
}

void tst_DialectRewriter::text()
{
    QFETCH(QString, production);
    QFETCH(bool, nls);
    QFETCH(QString, embedded);
    // The expected text is squeezed as well, which lets the rows above be laid out freely.
    QCOMPARE(squeeze(rewrite(production, nls)), squeeze(embedded));
}

// Answers are the first column of the first row as MemoryDb::value() reads it, so numbers are
// expected as text too.
void tst_DialectRewriter::semantics_data()
{
    QTest::addColumn<QString>("production");
    QTest::addColumn<QString>("answer");

    QTest::newRow("NULL || text is the text") << "SELECT NULL || 'x' FROM DUAL"
                                              << "x";
    QTest::newRow("NULL || NULL is null") << "SELECT NULL || NULL FROM DUAL"
                                          << "<null>";
    QTest::newRow("whole number joins without decimal point") << "SELECT 3.0 || ' - ' || 'LINHA' FROM DUAL"
                                                              << "3 - LINHA";
    // Joining with '' adds nothing; it only forces the number into text, where the zero before the
    // point is dropped.
    QTest::newRow("fraction joins without leading zero") << "SELECT 0.5 || '' FROM DUAL"
                                                         << ".5";
    QTest::newRow("empty literal is null") << "SELECT NVL('', 'vazio') FROM DUAL"
                                           << "vazio";
    // 'a' = '' is null, and so is its negation. Neither WHEN is taken and ELSE answers; with an
    // ordinary empty text the answer would be "diferente".
    QTest::newRow("comparison with empty is null")
        << "SELECT CASE WHEN 'a' = '' THEN 'igual' WHEN NOT ('a' = '') THEN 'diferente' ELSE 'nulo' END FROM DUAL"
        << "nulo";
    QTest::newRow("TRIM to nothing is null") << "SELECT TRIM('   ') FROM DUAL"
                                             << "<null>";
    // By default SQLite's LIKE ignores the case of ASCII letters and would answer 1.
    QTest::newRow("LIKE is case-sensitive") << "SELECT CASE WHEN 'Fazenda' LIKE 'faz%' THEN 1 ELSE 0 END FROM DUAL"
                                            << "0";
    QTest::newRow("LIKE matches the same case") << "SELECT CASE WHEN 'Fazenda' LIKE 'Faz%' THEN 1 ELSE 0 END FROM DUAL"
                                                << "1";
    // SQLite's built-in UPPER and LOWER change only ASCII letters, so accented ones need the
    // session's own functions.
    QTest::newRow("UPPER with accents") << "SELECT UPPER('ação é ü') FROM DUAL"
                                        << "AÇÃO É Ü";
    QTest::newRow("LOWER with accents") << "SELECT LOWER('JOÃO CONCEIÇÃO') FROM DUAL"
                                        << "joão conceição";
    // The leading blank is the place of the sign, which a negative number fills with its minus in
    // the row below.
    QTest::newRow("TO_CHAR 000 positive") << "SELECT TO_CHAR(7, '000') FROM DUAL"
                                          << " 007";
    QTest::newRow("TO_CHAR 000 negative") << "SELECT TO_CHAR(-7, '000') FROM DUAL"
                                          << "-007";
    QTest::newRow("TO_CHAR 000 zero") << "SELECT TO_CHAR(0, '000') FROM DUAL"
                                      << " 000";
    // Four digits do not fit three places, so the whole width is filled with #, three places and
    // the sign.
    QTest::newRow("TO_CHAR 000 too wide") << "SELECT TO_CHAR(1000, '000') FROM DUAL"
                                          << "####";
    // A 9 leaves a blank where a 0 writes a zero: one blank for the sign, one for the unused
    // place, then 12.
    QTest::newRow("TO_CHAR 999 blanks") << "SELECT TO_CHAR(12, '999') FROM DUAL"
                                        << "  12";
    QTest::newRow("TO_CHAR with decimals and groups") << "SELECT TO_CHAR(1234.5, '9,999.99') FROM DUAL"
                                                      << " 1,234.50";
    // FM removes the blank of the sign but not the zeros, which the 0 places demand.
    QTest::newRow("TO_CHAR FM") << "SELECT TO_CHAR(7, 'FM000') FROM DUAL"
                                << "007";
    QTest::newRow("SUBSTR start 0 is 1") << "SELECT SUBSTR('abcdef', 0, 3) FROM DUAL"
                                         << "abc";
    QTest::newRow("SUBSTR start 1") << "SELECT SUBSTR('abcdef', 1, 3) FROM DUAL"
                                    << "abc";
    QTest::newRow("SUBSTR from the end") << "SELECT SUBSTR('abcdef', -2) FROM DUAL"
                                         << "ef";
    // Letters 2 and 3 are "çã". Each takes two bytes in UTF-8, so counting bytes would return "ç"
    // alone.
    QTest::newRow("SUBSTR counts letters, not bytes") << "SELECT SUBSTR('ação', 2, 2) FROM DUAL"
                                                      << "çã";
    QTest::newRow("SUBSTR past the end is null") << "SELECT SUBSTR('abc', 5) FROM DUAL"
                                                 << "<null>";
    QTest::newRow("DECODE: null matches null") << "SELECT DECODE(NULL, NULL, 'nulo', 'outro') FROM DUAL"
                                               << "nulo";
    QTest::newRow("DECODE default") << "SELECT DECODE(3, 1, 'um', 2, 'dois', 'outro') FROM DUAL"
                                    << "outro";
    QTest::newRow("DECODE no match, no default") << "SELECT DECODE(3, 1, 'um') FROM DUAL"
                                                 << "<null>";
    QTest::newRow("NVL") << "SELECT NVL(NULL, 5) FROM DUAL"
                         << "5";
    // Only the first row is read, which is enough: 1 comes first exactly when the null is sorted
    // after it.
    QTest::newRow("ascending order puts nulls last")
        << "SELECT X FROM (SELECT NULL X FROM DUAL UNION ALL SELECT 1 FROM DUAL) ORDER BY X"
        << "1";
    QTest::newRow("descending order puts nulls first")
        << "SELECT X FROM (SELECT 1 X FROM DUAL UNION ALL SELECT NULL FROM DUAL) ORDER BY X DESC"
        << "<null>";
    // SQLite knows this operator as EXCEPT, so it has to be translated to run at all. One minus
    // itself leaves no row, which is not the same as a row holding null.
    QTest::newRow("MINUS") << "SELECT 1 FROM DUAL MINUS SELECT 1 FROM DUAL"
                           << "<no row>";
    QTest::newRow("USER of a connection without login") << "SELECT NVL(USER, 'ninguém') FROM DUAL"
                                                        << "ninguém";
}

void tst_DialectRewriter::semantics()
{
    QFETCH(QString, production);
    QFETCH(QString, answer);
    // A new database for each row, so nothing a statement does can reach the next one.
    MemoryDb db;
    QCOMPARE(db.value(production), answer);
}

// The second column is a fragment the error must contain, so that a statement refused for some
// other reason does not pass.
void tst_DialectRewriter::refused_data()
{
    QTest::addColumn<QString>("production");
    QTest::addColumn<QString>("message");

    // Moving the marked condition into ON works only when it is joined to the rest by AND; under
    // OR it cannot be taken out of WHERE without changing the result.
    QTest::newRow("(+) with OR") << "SELECT 1 FROM TALVEX_PEC.DIA D, TALVEX_PEC.REGISTRO_ABATE R "
                                    "WHERE R.ID_DIA = D.ID_DIA(+) OR R.ID_DIA IS NULL"
                                 << "OR";
    // The counterpart of the shared alias that text_data() resolves: this column exists in both
    // tables, so it cannot be assigned to either.
    QTest::newRow("column of both tables under one alias")
        << "SELECT X.ID_ORDEM_COMPRA_GADO FROM TALVEX_PEC.LOTE_ABATE X, TALVEX_PEC.ORDEM_COMPRA_GADO X"
        << "ambígua: X.ID_ORDEM_COMPRA_GADO";
    QTest::newRow("column of neither table under one alias")
        << "SELECT X.NADA FROM TALVEX_PEC.LOTE_ABATE X, TALVEX_PEC.ORDEM_COMPRA_GADO X"
        << "inválido: X.NADA";
    // The error names the routine in full, instead of leaving SQLite to complain about a function
    // it does not know.
    QTest::newRow("unknown routine of a known schema") << "SELECT TALVEX_PEC.PKG_X.NADA(1) FROM DUAL"
                                                       << "TALVEX_PEC.PKG_X.NADA";
    // Only procedure calls can become columns of a SELECT, so any other statement in a block is
    // turned away.
    QTest::newRow("statement in a block that is no procedure") << "BEGIN DELETE T; END;"
                                                               << "bloco anônimo";
    QTest::newRow("unterminated text") << "SELECT 'abc FROM DUAL"
                                       << "não terminado";
    QTest::newRow("unbalanced parenthesis") << "SELECT (1 FROM DUAL"
                                            << "parêntese";
    // Each nesting level was a level of recursion: these overflowed the stack.
    const auto nested = [](int depth) {
        // nested(2) gives "SELECT (( 1 )) FROM DUAL".
        return QStringLiteral("SELECT %1 1 %2 FROM DUAL")
            .arg(QString(depth, QLatin1Char('(')), QString(depth, QLatin1Char(')')));
    };
    // The first depth beyond the limit; 100 levels are accepted in text_data().
    QTest::newRow("101 nested parentheses") << nested(101) << "mais de 100 níveis";
    QTest::newRow("10000 nested parentheses") << nested(10000) << "mais de 100 níveis";
    // Also unbalanced, yet the error must be the one about depth: the rewriter has to stop at the
    // limit and not descend to the end of the text first.
    QTest::newRow("40000 parentheses never closed")
        << "SELECT " + QString(40000, QLatin1Char('(')) << "mais de 100 níveis";
    // CASE nests without brackets and counts towards the same limit.
    QTest::newRow("101 nested CASE") << "SELECT " + QStringLiteral("CASE WHEN 1 = 1 THEN ").repeated(101) + "1"
            + QStringLiteral(" END").repeated(101) + " FROM DUAL"
                                     << "mais de 100 níveis";
    QTest::newRow("two statements") << "SELECT 1 FROM DUAL; SELECT 2 FROM DUAL"
                                    << "Só um comando SQL";
    // A role statement is rewritten in its own way, so this makes sure that nothing can ride along
    // behind it.
    QTest::newRow("a statement after SET ROLE") << "SET ROLE TALVEX_USER; DELETE FROM T"
                                                << "Só um comando SQL";
}

void tst_DialectRewriter::refused()
{
    QFETCH(QString, production);
    QFETCH(QString, message);
    try {
        rewrite(production);
        // QFAIL returns from the test, so a statement that passes does not reach the catch. An
        // exception of another type is not caught here and fails the row as well.
        QFAIL("rewritten without complaint");
    } catch (const r11::DatabaseError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void tst_DialectRewriter::rolePasswordStaysOutOfTheText()
{
    QStringList secrets;
    // The apostrophe and the blank must survive the reading of the quoted role password: the
    // callback has to receive the value as a user would type it.
    const QString password = QStringLiteral("Segr3do com ' e espaço");
    const QString out = rewrite(test::roleStatement(password), true, &secrets);
    QCOMPARE(secrets, QStringList {password});
    // Looks for the first word alone, so a password that leaks only in part is noticed too.
    QVERIFY(!out.contains(QStringLiteral("Segr3do")));
    QCOMPARE(squeeze(out), QStringLiteral("SELECT R11_SET_ROLE('TALVEX_USER','stand-in')"));
}

void tst_DialectRewriter::outputNamesInUpperCaseUnlessQuoted()
{
    MemoryDb db;
    QStringList names;
    // The value is ignored; what counts are the column names SQLite reports for the rewritten
    // text, which callers use to find their fields.
    db.value(QStringLiteral("select 1 valor, 2 \"Valor\", 3 as campo_ordem from dual"), &names);
    QCOMPARE(names, (QStringList {QStringLiteral("VALOR"), QStringLiteral("Valor"), QStringLiteral("CAMPO_ORDEM")}));
}

void tst_DialectRewriter::boundValuesStayPlaceholders()
{
    // A complete report statement. The placeholders must keep their names, since values are bound
    // to them after rewriting, and no (+) may be left over.
    const QString out = rewrite(test::kReport);
    for (const char *p : {":ID_LINHA_PRODUCAO", ":DATA_ABATE", ":FILTRARLOTE", ":FILTRARCAMARA"})
        QVERIFY2(out.contains(QLatin1String(p)), p);
    QVERIFY(!out.contains(QStringLiteral("(+)")));
}

void tst_DialectRewriter::namesTheTablesRead()
{
    DialectRewriter rewriter;
    // tables() reports on the rewrite just done, so it has to be asked of the same object
    // afterwards. The names keep schema and table with a dot, the outer query's table before the
    // one in the subquery.
    rewriter.rewrite(test::kLegend);
    QCOMPARE(rewriter.tables(),
        (QStringList {QStringLiteral("TALVEX_PEC.DESTINO_ABATE"), QStringLiteral("TALVEX.CLAUSULA_IN")}));
}

// The same texts for the PostgreSQL server: what it does not speak, turned
// into what it does; what it speaks itself (schemas, dates after the NLS
// set-up, TO_CHAR), left alone.
void tst_DialectRewriter::serverText_data()
{
    QTest::addColumn<QString>("production");
    QTest::addColumn<QString>("server");
    // The routines live in a schema R11 on the server, while the double underscores stay as on the
    // embedded database.
    QTest::newRow("block of procedures")
        << "BEGIN TALVEX.SET_NLS_PARAMETERS; TALVEX.PKG_TALVEX.SET_EMPRESA(:e); END;"
        << "SELECT R11.TALVEX__SET_NLS_PARAMETERS(),R11.TALVEX__PKG_TALVEX__SET_EMPRESA(:e)";
    // The SELECT around the call does not depend on the row, so PostgreSQL evaluates it once; a
    // bare call in WHERE could run again for each row.
    QTest::newRow("a bare function runs once per statement")
        << test::kLogo.join(QLatin1Char('\n'))
        << "SELECT LOGOTIPO FROM TALVEX_FIS.EMPRESA EMPRESA WHERE CODIGO_EMPRESA =(SELECT "
           "R11.TALVEX__PKG_TALVEX__GET_EMPRESA())";
    // The body has an alias L of its own. With the caller's argument put straight in,
    // L.ID_LOTE_ABATE would be compared with itself, so the argument first passes through R11_ARGS
    // as A1.
    QTest::newRow("a function of the row runs its body in place, its names apart from the caller's")
        << "select talvex_pec.pkg_lote_abate.nome_pecuarista_lote (l.id_lote_abate) from talvex_pec.lote_abate l"
        << "SELECT(SELECT(SELECT P.NOME FROM TALVEX_PEC.LOTE_ABATE L,TALVEX_PEC.ORDEM_COMPRA_GADO "
           "O,TALVEX_PEC.PECUARISTA P "
           "WHERE L.ID_LOTE_ABATE = R11_ARGS.A1 AND O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO AND "
           "P.ID_PECUARISTA = O.ID_PECUARISTA)FROM(SELECT L.ID_LOTE_ABATE A1)R11_ARGS)FROM TALVEX_PEC.LOTE_ABATE L";
    QTest::newRow("the companies' routine stays a call: it reads what the role may not")
        << "select 1 from talvex_fis.empresa e where talvex.permissao_empresa(e.codigo_empresa) = 1"
        << "SELECT 1 FROM TALVEX_FIS.EMPRESA E WHERE R11.TALVEX__PERMISSAO_EMPRESA(E.CODIGO_EMPRESA)= 1";
    // Precision 0 removes the fractions of a second, which a production DATE does not hold.
    QTest::newRow("the server's clock to the second")
        << test::kServerClock << "SELECT LOCALTIMESTAMP(0) \"Data\" FROM(SELECT 'X' AS DUMMY)DUAL";
    QTest::newRow("USER in upper case")
        << "SELECT TRIM(USER) USUARIO FROM DUAL"
        << "SELECT NULLIF(TRIM(R11.R11_USER()),'')USUARIO FROM(SELECT 'X' AS DUMMY)DUAL";
    // PostgreSQL's IS does not take an arbitrary value on its right, so the comparison that counts
    // null as equal to null is spelled out.
    QTest::newRow("DECODE matches null with null")
        << "SELECT DECODE(A, 1, 'x', 'z') FROM T"
        << "SELECT CASE WHEN(A)IS NOT DISTINCT FROM(1)THEN('x')ELSE('z')END FROM T";
    // CONCAT leaves nulls out but returns '' when nothing else remains; NULLIF turns that back
    // into the null production gives.
    QTest::newRow("concatenation skips nulls") << "SELECT A||' - '||B C FROM T"
                                               << "SELECT NULLIF(CONCAT(A,' - ',B),'')C FROM T";
    // PostgreSQL counts position 0 as lying before the text, so its own SUBSTR from 0 for 200
    // would return 199 characters at most.
    QTest::newRow("SUBSTR from 0") << "SELECT SUBSTR(X, 0, 200) FROM T"
                                   << "SELECT R11.R11_SUBSTR(X,0,200)FROM T";
    QTest::newRow("TO_CHAR is the server's") << "SELECT TO_CHAR(C.N, '000') CAMARA FROM T C"
                                             << "SELECT TO_CHAR(C.N,'000')CAMARA FROM T C";
    // The server keeps the session's lists in its memory, so that a
    // read-only standby takes them: reads call the rows function, changes
    // one call that rewrites the list.
    QTest::newRow("a session's list read")
        << test::kLegend
        << "SELECT A.SIGLA,A.DESCRICAO FROM TALVEX_PEC.DESTINO_ABATE A WHERE A.SIGLA IN(SELECT CARACTER FROM "
           "R11.CLAUSULA_IN()CLAUSULA_IN WHERE CHAVE = 5)GROUP BY A.SIGLA,A.DESCRICAO ORDER BY MIN(A.PRIORIDADE)NULLS "
           "LAST";
    // The condition is not handed to the function: a subquery applies it, collects the R11_LINHA
    // of the rows that match, and passes them on as an array of what to delete.
    QTest::newRow("a session's list emptied of one key")
        << test::kClearList
        << "SELECT R11.CLAUSULA_IN_EXCLUIR(ARRAY(SELECT R11_LINHA FROM R11.CLAUSULA_IN()WHERE CHAVE = :Chave))";
    QTest::newRow("a session's list emptied whole under an alias")
        << "DELETE FROM TALVEX.CLAUSULA_IN C"
        << "SELECT R11.CLAUSULA_IN_EXCLUIR(ARRAY(SELECT R11_LINHA FROM R11.CLAUSULA_IN()C))";
    // Arguments go by name, so the statement may list its columns in any order and leave some out.
    QTest::newRow("a value added to a session's list")
        << "INSERT INTO TALVEX.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )"
        << "SELECT R11.CLAUSULA_IN_INSERIR(CHAVE => :CHAVE,NUMERO => :DADOS)";
    // Without a column list the values go by position, in the table's own order: CHAVE, NUMERO,
    // DATA, CARACTER.
    QTest::newRow("a row added to a session's list without naming the columns")
        << "INSERT INTO TALVEX.CLAUSULA_IN VALUES (1, 2, NULL, 'x')"
        << "SELECT R11.CLAUSULA_IN_INSERIR(CHAVE => 1,NUMERO => 2,DATA => NULL,CARACTER => 'x')";
    // In PostgreSQL a JOIN binds tighter than a comma, so after "R, L LEFT JOIN D" the ON could
    // not name R. CROSS JOIN puts all three into one chain.
    QTest::newRow("an outer join can name every table before it")
        << "SELECT 1 FROM TALVEX_PEC.REGISTRO_ABATE R, TALVEX_PEC.LOTE_ABATE L, TALVEX_PEC.DIA D "
           "WHERE R.ID_DIA = D.ID_DIA (+) AND R.ID_LOTE_ABATE = L.ID_LOTE_ABATE"
        << "SELECT 1 FROM TALVEX_PEC.REGISTRO_ABATE R CROSS JOIN TALVEX_PEC.LOTE_ABATE L LEFT JOIN TALVEX_PEC.DIA D "
           "ON(R.ID_DIA = D.ID_DIA) WHERE R.ID_LOTE_ABATE = L.ID_LOTE_ABATE";
    // The rewriter makes up the name and numbers it. The subquery standing for DUAL already has
    // one and is left alone.
    QTest::newRow("a subquery of FROM gets a name")
        << "select * from(select 1 a from dual)order by a"
        << "SELECT * FROM(SELECT 1 A FROM(SELECT 'X' AS DUMMY)DUAL)R11_SUBQUERY_1 ORDER BY A NULLS LAST";
    // A parameter on its own gives PostgreSQL nothing to infer a type from, so it is cast; in :N +
    // 1 the operator supplies the type.
    QTest::newRow("a parameter alone as a column comes back as text")
        << "SELECT :DATA_ABATE P, :N + 1 Q FROM DUAL"
        << "SELECT CAST(:DATA_ABATE AS VARCHAR)P,:N + 1 Q FROM(SELECT 'X' AS DUMMY)DUAL";
    // serverText() turns nlsDates on, and the literal still stays as written, unlike the same
    // statement in text_data().
    QTest::newRow("dd/mm/yyyy is left to the server's date style")
        << "select 1 from talvex_pec.lote_abate l where l.data = '04/03/2024'"
        << "SELECT 1 FROM TALVEX_PEC.LOTE_ABATE L WHERE L.DATA = '04/03/2024'";
}

// On the server the list is not a table, so each change has to fit one of its two functions, for
// inserting and for deleting. What fits neither is refused while rewriting, with a message that
// names the list's limits.
void tst_DialectRewriter::serverListChangesRefused_data()
{
    QTest::addColumn<QString>("production");
    QTest::addColumn<QString>("message");
    QTest::newRow("UPDATE") << "UPDATE TALVEX.CLAUSULA_IN SET NUMERO = 2 WHERE CHAVE = 1"
                            << "TALVEX.CLAUSULA_IN não aceita UPDATE";
    QTest::newRow("INSERT ... SELECT") << "INSERT INTO TALVEX.CLAUSULA_IN (CHAVE, NUMERO) SELECT 1, 2 FROM DUAL"
                                       << "recebe linhas só por INSERT ... VALUES";
    // The counts are compared before anything is paired up by position; here CHAVE would take 1
    // and leave 2 without a column.
    QTest::newRow("more values than columns") << "INSERT INTO TALVEX.CLAUSULA_IN (CHAVE) VALUES (1, 2)"
                                              << "dá 2 valores para 1 colunas";
    QTest::newRow("a column it does not have") << "INSERT INTO TALVEX.CLAUSULA_IN (CHAVE, NADA) VALUES (1, 2)"
                                               << "não tem a coluna NADA";
}

void tst_DialectRewriter::serverListChangesRefused()
{
    QFETCH(QString, production);
    QFETCH(QString, message);
    RewriteContext ctx;
    ctx.target = Target::Server;
    try {
        DialectRewriter(ctx).rewrite(production);
        QFAIL("rewritten");
    } catch (const r11::DatabaseError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void tst_DialectRewriter::serverText()
{
    QFETCH(QString, production);
    QFETCH(QString, server);
    RewriteContext ctx;
    ctx.target = Target::Server;
    // On for all rows, so the date row shows that the server's text does not depend on it.
    ctx.nlsDates = true;
    QCOMPARE(squeeze(DialectRewriter(ctx).rewrite(production)), squeeze(server));
}

// On the server the password does not enter the SQL even as a marker: role and password go to the
// enableRole callback, and the statement left over only asks whether the role is enabled.
void tst_DialectRewriter::serverRolePasswordGoesApart()
{
    const QString password = QStringLiteral("Segr3do com ' e espaço");
    QStringList enabled;
    RewriteContext ctx;
    ctx.target = Target::Server;
    ctx.enableRole = [&](const QString &role, const QString &secret) { enabled << role << secret; };
    const QString out = DialectRewriter(ctx).rewrite(test::roleStatement(password));
    QCOMPARE(enabled, (QStringList {QStringLiteral("TALVEX_USER"), password}));
    QCOMPARE(squeeze(out), QStringLiteral("SELECT R11.R11_ROLE_ENABLED()"));
    // Emptied so that the last comparison sees only what SET ROLE NONE reports.
    enabled.clear();
    QCOMPARE(squeeze(DialectRewriter(ctx).rewrite(QStringLiteral("SET ROLE NONE"))), QStringLiteral("SELECT NULL"));
    // The callback runs for NONE too, with an empty role and password, which is how a caller
    // learns that the role is to be dropped.
    QCOMPARE(enabled, (QStringList {QString(), QString()}));
}

QTEST_GUILESS_MAIN(tst_DialectRewriter)
#include "tst_dialectrewriter.moc"

// Texts in which a second statement hides from a reading that is not the
// server's own: each is refused for the server, and E'' texts are refused
// where they mean nothing.
void tst_DialectRewriter::serverSeesEveryStatement_data()
{
    QTest::addColumn<QString>("production");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("message");
    // With backslash escapes E'\'' is a complete text, so the semicolon ends the first statement
    // and a second follows. Read without them, the two quotes count as one doubled quote and the
    // text runs on past the semicolon, up to the quote before statement_timeout. The quote at the
    // very end balances that second reading; for the server it is part of a comment.
    const QString hidden = QStringLiteral("SELECT E'\\'' AS A FROM DUAL; SELECT set_config('statement_timeout', "
                                          "'0', false) FROM DUAL --'");
    QTest::newRow("E'' with an escaped quote") << hidden << true << "Só um comando SQL";
    // Works on a copy, since replace() changes the string it is called on. The prefix has the same
    // meaning in either case.
    QTest::newRow("e'' in lower case") << QString(hidden).replace(QStringLiteral("E'"), QStringLiteral("e'")) << true
                                       << "Só um comando SQL";
    // PostgreSQL ends a -- comment at a carriage return as well as at a line feed. Taken as
    // running to the line feed only, the comment would swallow the second SELECT.
    QTest::newRow("a comment ended by a carriage return")
        << "SELECT 1 FROM DUAL -- x\r; SELECT 2 FROM DUAL" << true << "Só um comando SQL";
    // SQLite has no such texts, so for this target the prefix itself is refused, although the
    // statement is a single one.
    QTest::newRow("E'' on the embedded database") << "SELECT E'a' FROM DUAL" << false << "E'...'";
}

void tst_DialectRewriter::serverSeesEveryStatement()
{
    QFETCH(QString, production);
    QFETCH(bool, server);
    QFETCH(QString, message);
    RewriteContext ctx;
    ctx.target = server ? Target::Server : Target::Embedded;
    try {
        const QString out = DialectRewriter(ctx).rewrite(production);
        // Shows the text that came out, which tells at once how the statement was read.
        QFAIL(qPrintable(QStringLiteral("rewritten without complaint: ") + out));
    } catch (const r11::DatabaseError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

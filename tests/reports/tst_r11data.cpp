// The report's data on a real plant database file made from
// tests/fixtures/report_data.sql: the line list, the emission-date switch,
// the report rows under the two filters, the legend, the two lookups and the
// keys the filters write. Rows are named "lot/sequence/half" in report order.
#include "support/data_plantfixture.h"

#include "base/errors.h"
#include "base/texts.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "reports/keyfilter.h"
#include "reports/r11data.h"
#include "session/routines.h"

#include <QDateTime>
#include <QTest>

using namespace r11;
using namespace r11::reports;

namespace {

// Runs the report's queries through R11Data against one fixture database and compares the results
// as plain lists of text. The filter builders write typed lots and chambers under numbered keys in
// a database table, and the queries read those keys back. Keys outlast the call that wrote them,
// so a test sets or empties the ones it depends on before it queries. A full pass writes the
// chamber and lot keys, opens the report rows, writes the legend codes found in them and then
// reopens the legend.
const QDate kDay(2024, 3, 1);

// Reads by row index rather than by stepping the cursor. Sequence 1, half B of lot 12 becomes
// "12/1/B".
QStringList reportRows(const data::Dataset &ds)
{
    QStringList rows;
    const int lot = ds.indexOf(QStringLiteral("LOTE"));
    const int seq = ds.indexOf(QStringLiteral("SEQUENCIA_ABATE"));
    const int banda = ds.indexOf(QStringLiteral("BANDA"));
    for (int r = 0; r < ds.recordCount(); ++r)
        rows << QStringLiteral("%1/%2/%3")
                    .arg(ds.valueAt(r, lot).toString(), ds.valueAt(r, seq).toString(), ds.valueAt(r, banda).toString());
    return rows;
}

// Values pass through displayText, so numbers and codes compare as text and a null code shows as
// the empty string.
QStringList column(const data::Dataset &ds, int index)
{
    QStringList values;
    for (int r = 0; r < ds.recordCount(); ++r)
        values << r11::displayText(ds.valueAt(r, index));
    return values;
}

// The default column is 1 because the lookups put the SEL mark in column 0 and the lot or chamber
// code right after it.
QStringList runSql(data::Connection &c, const QString &sql, int keyColumn = 1)
{
    data::Statement q(c);
    q.setText(sql);
    data::Dataset result;
    q.fill(result);
    return column(result, keyColumn);
}

// What a key holds, in insertion order: NUMERO for keys 3 and 4, CARACTER for 5.
QStringList keyValues(data::Connection &c, qint32 key)
{
    data::Statement q(c);
    q.add(QStringLiteral("SELECT NUMERO, CARACTER FROM TALVEX.CLAUSULA_IN WHERE CHAVE = :CHAVE"));
    q.bind(QStringLiteral("CHAVE"), key);
    data::Dataset result;
    q.fill(result);
    return column(result, key == kLegendCodeKey ? 1 : 0);
}

} // namespace

class tst_R11Data : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Kept so that a test can open a second session on the same database for another company.
    QString path_;
    std::unique_ptr<session::SessionModule> sessionModule_;

    // Valid only between initTestCase and cleanupTestCase, while sessionModule_ holds a session.
    data::Connection &connection() { return sessionModule_->connection; }

    // As a run does it: chamber key, lot key, then the rows.
    QStringList run(R11Data &data, double line, const QDate &day, const QStringList &lots, const QStringList &chambers)
    {
        // Both keys are rewritten on each call, even for empty lists, so values from an earlier
        // test cannot reach the report. A line that does not convert throws here, before the
        // report is opened.
        const KeyFilter chamberFilter = buildChamberFilter(connection(), chambers);
        const KeyFilter lotFilter = buildLotFilter(connection(), lots);
        // The lot switch comes before the chamber switch, the reverse of the order in which the
        // keys are written. Swapping them would apply the wrong filter.
        data.openReport(line, day, lotFilter.active, chamberFilter.active);
        return reportRows(data.reportRows);
    }

private slots:
    // The database file must exist before the session opens on it. This session belongs to company
    // 1 and is shared by the tests that do not open their own.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        path_ = test::makePlantFixture(dir_, QStringLiteral("report_data"), {1, 2, 3});
        sessionModule_ = test::openSession(path_, 1);
    }

    // Releases the session while the directory still exists, since dir_ deletes its contents when
    // it is destroyed.
    void cleanupTestCase() { sessionModule_.reset(); }

    void lineListPutsTheSessionCompanyFirst_data()
    {
        QTest::addColumn<int>("company");
        QTest::addColumn<QStringList>("lines");
        // Left out everywhere: 12 (boning), 13 (inactive), 40 (a company the user may not see).
        QTest::newRow("company 1: its lines by description, then company 2") << 1 << QStringList {"11", "10", "20"};
        QTest::newRow("company 2 first") << 2 << QStringList {"20", "11", "10"};
    }

    void lineListPutsTheSessionCompanyFirst()
    {
        QFETCH(int, company);
        QFETCH(QStringList, lines);
        // The order depends on the session's company, so each row opens its own session. It is
        // declared before data, which uses its connection, and so is destroyed after it.
        auto sessionModule = test::openSession(path_, company);
        R11Data data(sessionModule->connection);
        data.openLineList();
        QCOMPARE(column(data.lineRows, data.lineRows.indexOf(QStringLiteral("ID_LINHA_PRODUCAO"))), lines);
        QVERIFY(data.locateLine(20));
        QCOMPARE(data.currentLineCompany(), 2.0);
        QVERIFY(!data.locateLine(12));
        QCOMPARE(data.currentLineCompany(), 2.0); // the cursor stays
    }

    // Only a stored flag of exactly 1 turns the date on. A missing row, a null and any other
    // number all read as off rather than as an error.
    void emissionDateSwitch_data()
    {
        QTest::addColumn<double>("company");
        QTest::addColumn<bool>("printed");
        QTest::newRow("flag 1") << 1.0 << true;
        QTest::newRow("no parameters row") << 2.0 << false;
        QTest::newRow("null flag") << 3.0 << false;
        QTest::newRow("flag 0") << 4.0 << false;
        QTest::newRow("flag 2 is not 1") << 5.0 << false;
        QTest::newRow("no such company") << 99.0 << false;
    }

    void emissionDateSwitch()
    {
        QFETCH(double, company);
        QFETCH(bool, printed);
        R11Data data(connection());
        QCOMPARE(data.readEmissionDateSwitch(company), printed);
    }

    // An empty list means no filter, whereas a list whose codes match nothing gives no rows. The
    // rows below keep these two cases apart.
    void reportRowsUnderTheFilters_data()
    {
        QTest::addColumn<double>("line");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("lots");
        QTest::addColumn<QStringList>("chambers");
        QTest::addColumn<QStringList>("rows");

        // Sequence alone does not order the rows: within each lot those of chamber 102 (7/11, then
        // 12/2) come after the others.
        const QStringList all {"7/10/AB", "7/12/AB", "7/11/AB", "12/1/B", "12/3/A", "12/2/A", "12/2/B"};
        QTest::newRow("empty boxes: every pH carcass of the line and day, lot 7 without parameters as AB")
            << 10.0 << kDay << QStringList {} << QStringList {} << all;
        QTest::newRow("blank lines only count as empty")
            << 10.0 << kDay << QStringList {"", " "} << QStringList {"  "} << all;
        QTest::newRow("lot 12") << 10.0 << kDay << QStringList {"12"} << QStringList {}
                                << QStringList {"12/1/B", "12/3/A", "12/2/A", "12/2/B"};
        // The key holds 12 twice, yet each carcass must appear once. A query that joined the key
        // table instead of testing membership would double the rows.
        QTest::newRow("lot 12 typed twice gives the same rows")
            << 10.0 << kDay << QStringList {"12", "12"} << QStringList {}
            << QStringList {"12/1/B", "12/3/A", "12/2/A", "12/2/B"};
        QTest::newRow("chamber 102") << 10.0 << kDay << QStringList {} << QStringList {"102"}
                                     << QStringList {"7/11/AB", "12/2/A", "12/2/B"};
        QTest::newRow("a chamber code that matches nothing")
            << 10.0 << kDay << QStringList {} << QStringList {"999"} << QStringList {};
        // The leading blank in " 7" is accepted and read as 7. Both filters must hold, so 7/11/AB
        // drops out because it hangs in chamber 102.
        QTest::newRow("lot 7 and chamber 101")
            << 10.0 << kDay << QStringList {" 7"} << QStringList {"101"} << QStringList {"7/10/AB", "7/12/AB"};
        QTest::newRow("line 11") << 11.0 << kDay << QStringList {} << QStringList {} << QStringList {"12/24/A"};
        QTest::newRow("line 20 of company 2")
            << 20.0 << kDay << QStringList {} << QStringList {} << QStringList {"7/30/AB"};
        QTest::newRow("the day after") << 10.0 << kDay.addDays(1) << QStringList {} << QStringList {}
                                       << QStringList {"12/23/A"};
        // A null date matches no rows; it does not lift the date condition.
        QTest::newRow("an empty date box") << 10.0 << QDate() << QStringList {} << QStringList {} << QStringList {};
    }

    void reportRowsUnderTheFilters()
    {
        QFETCH(double, line);
        QFETCH(QDate, day);
        QFETCH(QStringList, lots);
        QFETCH(QStringList, chambers);
        QFETCH(QStringList, rows);
        R11Data data(connection());
        QCOMPARE(run(data, line, day, lots, chambers), rows);
    }

    // Writes the keys directly, without the filter builders, so that their content and the
    // switches can disagree. A switch at 0 must make the query ignore its key, whatever the key
    // holds.
    void bothSwitchesAtZeroIgnoreKeys3And4()
    {
        R11Data data(connection());
        session::clearInClause(connection(), kChamberKey);
        session::clearInClause(connection(), kLotKey);
        // 999 matches no chamber and no lot, so a key that is consulted empties the report. With
        // both switches at 0 all 7 rows of the day remain, and either switch alone brings the
        // count to 0.
        session::insertInClause(connection(), kChamberKey, session::TaggedValue::int32(999));
        session::insertInClause(connection(), kLotKey, session::TaggedValue::int32(999));
        data.openReport(10, kDay, 0, 0);
        QCOMPARE(data.reportRows.recordCount(), 7);
        data.openReport(10, kDay, 1, 0);
        QCOMPARE(data.reportRows.recordCount(), 0);
        data.openReport(10, kDay, 0, 1);
        QCOMPARE(data.reportRows.recordCount(), 0);
    }

    // Lot 12 gives 12/1/B as row 0 and 12/3/A as row 1. The two carcasses take their destination
    // from different sources, so both rows are needed.
    void columnsAndValuesOfTheRows()
    {
        R11Data data(connection());
        run(data, 10, kDay, {"12"}, {});
        const data::Dataset &ds = data.reportRows;
        // Compares names and order together, so adding, renaming or moving a column in the query
        // fails here first.
        QCOMPARE(ds.columnNames(),
            QStringList({"SIF", "TOTAL_ABATIDO", "PROPRIEDADE_RURAL", "PECUARISTA", "ID_LOTE_ABATE", "LOTE",
                "SEQUENCIA_ABATE", "BANDA", "CLASSIFICACAO_RASTREABILIDADE", "SIGLA", "RASTREABILIDADE",
                "DATA_ABERTURA_CAMARA", "DESCLASSIFICACAO", "VALOR_PH", "CAMARA", "DESCRICAO", "P_DATA_ABATE",
                "LINHA_PRODUCAO", "USUARIO"}));
        auto at = [&](int row, const char *name) { return ds.valueAt(row, ds.indexOf(QLatin1String(name))); };
        // Row 0: carcass 102, no DIA record, destination from its lot (UE).
        QCOMPARE(at(0, "RASTREABILIDADE").toLongLong(), 900000000000001LL);
        QCOMPARE(at(0, "SIGLA").toString(), QStringLiteral("UE"));
        // Row 1: carcass 101, DIA record, destination from its pH origin (CH).
        QCOMPARE(at(1, "SIF").toString(), QStringLiteral("Serviço de Inspeção Federal - 1111 - Campo Grande - MS"));
        QCOMPARE(at(1, "PECUARISTA").toString(), QStringLiteral("João da Silva"));
        QCOMPARE(at(1, "LOTE").toInt(), 12);
        QCOMPARE(at(1, "SIGLA").toString(), QStringLiteral("CH"));
        QCOMPARE(at(1, "CLASSIFICACAO_RASTREABILIDADE").toString(), QStringLiteral("RASTREADO"));
        QCOMPARE(at(1, "RASTREABILIDADE").toLongLong(), 105000000000001LL);
        QCOMPARE(at(1, "DATA_ABERTURA_CAMARA").toDateTime(), QDateTime(QDate(2024, 3, 2), QTime(6, 30)));
        QCOMPARE(at(1, "DESCLASSIFICACAO").toString(), QStringLiteral("PH"));
        // QCOMPARE compares doubles with a small relative tolerance, so 5.95 need not match bit
        // for bit.
        QCOMPARE(at(1, "VALOR_PH").toDouble(), 5.95);
        QCOMPARE(at(1, "CAMARA").toString(), QStringLiteral(" 001"));
        QCOMPARE(at(1, "DESCRICAO").toString(), QStringLiteral("Câmara 01"));
        QCOMPARE(at(1, "P_DATA_ABATE").toDateTime().date(), kDay);
        QCOMPARE(at(1, "LINHA_PRODUCAO").toString(), QStringLiteral("10 - Linha Principal"));
        QCOMPARE(at(1, "USUARIO").toString(), QStringLiteral("RELATORIO"));
    }

    void inspectionLineFallsBackToTheCompany_data()
    {
        QTest::addColumn<double>("line");
        QTest::addColumn<QString>("sif");
        QTest::newRow("line without SIF or place: company SIF, town-UF")
            << 11.0 << "Serviço de Inspeção Federal - 1111 - Campo Grande-MS";
        QTest::newRow("line with a place only: the carcass company's SIF and the place")
            << 20.0 << "Serviço de Inspeção Federal - 2222 - Araguaína - TO";
    }

    void inspectionLineFallsBackToTheCompany()
    {
        QFETCH(double, line);
        QFETCH(QString, sif);
        R11Data data(connection());
        run(data, line, kDay, {}, {});
        // Each of these lines has a single carcass that day, so the value read at the cursor below
        // can only be that row's.
        QCOMPARE(data.reportRows.recordCount(), 1);
        QCOMPARE(data.reportRows.value(QStringLiteral("SIF")).toString(), sif);
    }

    // Lot 7's three rows carry ML, CH and null in that order. Lot 12 then starts with UE and its
    // CH is already present, so the full report writes ML, CH, empty, UE. The legend sorts by
    // priority instead, and the null code gets no legend line.
    void legend_data()
    {
        QTest::addColumn<QStringList>("lots");
        QTest::addColumn<QStringList>("key5");
        QTest::addColumn<QStringList>("legend");
        // A null code goes under key 5 as the empty text, which the database keeps as null.
        // Each code goes in once, in the order of its first row.
        QTest::newRow("all rows: one legend row per code, by lowest priority")
            << QStringList {} << QStringList {"ML", "CH", "", "UE"}
            << QStringList {"UE União Europeia", "CH China", "ML Mercado Livre"};
        QTest::newRow("lot 7") << QStringList {"7"} << QStringList {"ML", "CH", ""}
                               << QStringList {"CH China", "ML Mercado Livre"};
        QTest::newRow("lot 12") << QStringList {"12"} << QStringList {"UE", "CH"}
                                << QStringList {"UE União Europeia", "CH China"};
        QTest::newRow("no rows: an empty key and legend") << QStringList {"999"} << QStringList {} << QStringList {};
    }

    void legend()
    {
        QFETCH(QStringList, lots);
        QFETCH(QStringList, key5);
        QFETCH(QStringList, legend);
        R11Data data(connection());
        run(data, 10, kDay, lots, {});
        // Must follow run, because the codes are gathered from the open report rows.
        data.writeLegendCodes();
        // Collecting the codes moves the report cursor to the end and leaves it there, so a caller
        // that needs the rows again must go back to the first. With no rows, recNo and recordCount
        // must both be 0.
        QVERIFY(data.reportRows.eof());
        QCOMPARE(data.reportRows.recNo(), data.reportRows.recordCount());
        QCOMPARE(keyValues(connection(), kLegendCodeKey), key5);
        // The legend query reads key 5, so reopening it before writeLegendCodes would show the
        // codes of an earlier report.
        data.reopenLegend();
        QStringList shown;
        for (data.legend.first(); !data.legend.eof(); data.legend.next())
            shown << data.legend.value(QStringLiteral("SIGLA")).toString() + QLatin1Char(' ')
                    + data.legend.value(QStringLiteral("DESCRICAO")).toString();
        QCOMPARE(shown, legend);
    }

    // The date reaches this lookup as text in day/month/year form, which is why rows with quotes
    // in it are possible.
    void lotLookup_data()
    {
        QTest::addColumn<double>("company");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("company 1's lots of the day")
            << 1.0 << "01/03/2024" << QStringList {} << QStringList {"12", "30"};
        QTest::newRow("a listed lot is left out") << 1.0 << "01/03/2024" << QStringList {"12"} << QStringList {"30"};
        QTest::newRow("company 2") << 2.0 << "01/03/2024" << QStringList {} << QStringList {"7"};
        QTest::newRow("the day after") << 1.0 << "02/03/2024" << QStringList {} << QStringList {"5"};
        // If the quote ended the literal, the added condition would hold for every lot and some
        // would be listed. An empty result shows that the whole text was compared as one value.
        QTest::newRow("a quote in the date text stays inside its literal")
            << 1.0 << "01/03/2024' or '1'='1" << QStringList {} << QStringList {};
        QTest::newRow("a quote and a comment") << 1.0 << "x' or 1=1 --" << QStringList {} << QStringList {};
    }

    void lotLookup()
    {
        QFETCH(double, company);
        QFETCH(QString, dateText);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, offered);
        // The lookup leaves out the lots stored under the lot key. The call is needed for an empty
        // list too, as it clears what the previous row wrote.
        buildLotFilter(connection(), listed);
        QCOMPARE(runSql(connection(), R11Data::lotLookupSql(company, dateText)), offered);
    }

    void lotLookupDescribesTheLot()
    {
        // Empties the lot key, since a leftover 12 would remove the very lot described below.
        buildLotFilter(connection(), {});
        data::Statement q(connection());
        q.setText(R11Data::lotLookupSql(1, QStringLiteral("01/03/2024")));
        data::Dataset result;
        q.fill(result);
        QCOMPARE(result.columnNames(), QStringList({"SEL", "Sequência", "Propriedade Rural"}));
        QCOMPARE(result.value(0).toInt(), 0);
        // The description packs the lot number, the producer and the farm into one text, with no
        // blank after the closing bracket.
        QCOMPARE(result.value(2).toString(), QStringLiteral("( 12 )João da Silva - Fazenda Boa Vista"));
    }

    // Chamber 107 is offered only on the second day and 102 and 103 only on the first, so the
    // opening date decides the list, not just the company.
    void chamberLookup_data()
    {
        QTest::addColumn<double>("company");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("active cold chambers with an address and an opening that day, any line")
            << 1.0 << kDay << QStringList {} << QStringList {"101", "102", "103"};
        QTest::newRow("a listed chamber is left out")
            << 1.0 << kDay << QStringList {"102"} << QStringList {"101", "103"};
        QTest::newRow("company 2") << 2.0 << kDay << QStringList {} << QStringList {"201"};
        QTest::newRow("the day after") << 1.0 << kDay.addDays(1) << QStringList {} << QStringList {"101", "107"};
        QTest::newRow("an empty date box") << 1.0 << QDate() << QStringList {} << QStringList {};
    }

    void chamberLookup()
    {
        QFETCH(double, company);
        QFETCH(QDate, day);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, offered);
        // Works as in lotLookup, but through the chamber key: listed codes are stored first and
        // the query then skips them.
        buildChamberFilter(connection(), listed);
        QCOMPARE(runSql(connection(), R11Data::chamberLookupSql(company, day)), offered);
    }

    void lineOfAnotherCompanyDrivesTheSwitchAndBothLookups()
    {
        buildLotFilter(connection(), {});
        buildChamberFilter(connection(), {});
        R11Data data(connection()); // the session's company is 1
        data.openLineList();
        QVERIFY(data.locateLine(20));
        const double company = data.currentLineCompany();
        QCOMPARE(company, 2.0);
        QCOMPARE(data.readEmissionDateSwitch(company), false);
        QCOMPARE(runSql(connection(), R11Data::lotLookupSql(company, QStringLiteral("01/03/2024"))), QStringList {"7"});
        QCOMPARE(runSql(connection(), R11Data::chamberLookupSql(company, kDay)), QStringList {"201"});
        QVERIFY(data.locateLine(10));
        QCOMPARE(data.readEmissionDateSwitch(data.currentLineCompany()), true);
    }

    // An empty error means the run completes. Otherwise key3 and key4 list what is left in the
    // table after it stops.
    void filtersWriteTheirKeys_data()
    {
        QTest::addColumn<QStringList>("chambers");
        QTest::addColumn<QStringList>("lots");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("key3");
        QTest::addColumn<QStringList>("key4");
        // The blank line is skipped and " 7" is stored as the number 7, so two values remain of
        // three lines.
        QTest::newRow("12, blank, ' 7'") << QStringList {"101"} << QStringList {"12", "", " 7"} << ""
                                         << QStringList {"101"} << QStringList {"12", "7"};
        QTest::newRow("a repeated lot is written twice")
            << QStringList {} << QStringList {"12", "12"} << "" << QStringList {} << QStringList {"12", "12"};
        // Lines are converted and written one at a time: 12 is already stored when "1 2" fails,
        // and 7 is never reached.
        QTest::newRow("a bad lot line stops after the chamber key is written")
            << QStringList {"101", "102"} << QStringList {"12", "1 2", "7"} << "'1 2' is not a valid integer value"
            << QStringList {"101", "102"} << QStringList {"12"};
        // A trailing blank is rejected although a leading one is accepted. The lot builder never
        // runs, so the 55 stored beforehand is still there.
        QTest::newRow("a bad chamber line stops before the lot key is touched")
            << QStringList {"101", "7 "} << QStringList {"12"} << "'7 ' is not a valid integer value"
            << QStringList {"101"} << QStringList {"55"};
    }

    void filtersWriteTheirKeys()
    {
        QFETCH(QStringList, chambers);
        QFETCH(QStringList, lots);
        QFETCH(QString, error);
        QFETCH(QStringList, key3);
        QFETCH(QStringList, key4);
        // This seed tells an untouched key from a rewritten one: 55 may survive only where the
        // chamber list fails first.
        buildLotFilter(connection(), {"55"}); // left over from an earlier run
        try {
            buildChamberFilter(connection(), chambers);
            buildLotFilter(connection(), lots);
            QVERIFY2(error.isEmpty(), "the run should have stopped");
        } catch (const ConversionError &e) {
            // An exception in a row that expects none also fails here, because its message is
            // compared with the empty text.
            QCOMPARE(e.message(), error);
        }
        // Checked after success and failure alike: values written before a bad line stay in the
        // table, with no rollback.
        QCOMPARE(keyValues(connection(), kChamberKey), key3);
        QCOMPARE(keyValues(connection(), kLotKey), key4);
    }
};

// Starts only a QCoreApplication, so the test runs without a display, and code reached from here
// must not create widgets.
QTEST_GUILESS_MAIN(tst_R11Data)
#include "tst_r11data.moc"

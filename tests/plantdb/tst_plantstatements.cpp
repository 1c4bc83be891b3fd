// Every statement the library sends, on the report fixture, with the rows
// production gives: the report query with one row per rule.
#include "data/dataset.h"
#include "data/statement.h"
#include "support/plantfixture.h"
#include "support/statements.h"

#include <QtTest>

using namespace r11;
using namespace r11::plantdb::test;
namespace test = r11::plantdb::test;

namespace {

const QDate kDay(2024, 3, 4);

data::Dataset &fill(data::Dataset &d, data::Connection &c, const QString &sql, const QVariantMap &binds = {})
{
    data::Statement q(c);
    q.setText(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it)
        q.bind(it.key(), it.value());
    q.fill(d);
    return d;
}

QVariantList column(data::Connection &c, const QString &sql, const QString &name, const QVariantMap &binds = {})
{
    data::Dataset d;
    fill(d, c, sql, binds);
    QVariantList out;
    for (int r = 0; r < d.recordCount(); ++r)
        out << d.valueAt(r, d.indexOf(name));
    return out;
}

void list(data::Connection &c, int key, const QVariantList &values)
{
    data::Statement q(c);
    q.setText(kClearList);
    q.bind(QStringLiteral("Chave"), key);
    q.execute();
    for (const QVariant &v : values) {
        q.clear();
        for (const QString &line : insertList(v.typeId() == QMetaType::QString ? kColumnCaracter : kColumnNumero))
            q.add(line);
        q.bind(QStringLiteral("CHAVE"), key);
        q.bind(QStringLiteral("DADOS"), v);
        q.execute();
    }
}

QVariantMap reportBinds(double line, int lots, int chambers)
{
    return {{QStringLiteral("ID_LINHA_PRODUCAO"), line}, {QStringLiteral("DATA_ABATE"), kDay},
        {QStringLiteral("FILTRARLOTE"), lots}, {QStringLiteral("FILTRARCAMARA"), chambers}};
}

QVariantList ints(std::initializer_list<int> v)
{
    QVariantList out;
    for (int i : v)
        out << i;
    return out;
}

QList<int> toInts(const QVariantList &v)
{
    QList<int> out;
    for (const QVariant &x : v)
        out << x.toInt();
    return out;
}

} // namespace

class tst_PlantStatements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture_ = std::make_unique<PlantFixture>(); }
    void sessionSetUpMakesTheCompanyCurrent();
    void serverClock();
    void logo();
    void listRoutines();
    void lineList_data();
    void lineList();
    void reportRows_data();
    void reportRows();
    void reportColumns();
    void reportSifFromTheCompany();
    void lotRoutinesAnswerWithEachStatementsData();
    void emissionSwitch_data();
    void emissionSwitch();
    void lotLookup();
    void chamberLookup();
    void legend();
    void searchDialog_data();
    void searchDialog();

private:
    std::unique_ptr<PlantFixture> fixture_;
};

void tst_PlantStatements::sessionSetUpMakesTheCompanyCurrent()
{
    auto c = fixture_->connect(QStringLiteral("ana"), kAnaPassword, 3);
    QCOMPARE(
        column(*c, QStringLiteral("SELECT TALVEX.PKG_TALVEX.GET_EMPRESA E FROM DUAL"), QStringLiteral("E")), ints({3}));
}

void tst_PlantStatements::serverClock()
{
    auto c = fixture_->connect();
    data::Dataset d;
    fill(d, *c, kServerClock);
    QCOMPARE(d.columnNames(), QStringList {QStringLiteral("Data")});
    const QDateTime server = d.value(QStringLiteral("Data")).toDateTime();
    QVERIFY(qAbs(server.secsTo(QDateTime::currentDateTime())) < 5);
}

void tst_PlantStatements::logo()
{
    // Blobs are not readable SQL: the picture is written here, for company 2 only.
    PlantFixture fixture;
    const QByteArray picture("BM\x10\x00\x00\x00 not really a picture", 27);
    fixture.write(QStringLiteral("UPDATE \"TALVEX_FIS.EMPRESA\" SET LOGOTIPO = ? WHERE CODIGO_EMPRESA = 2"), {picture});
    auto withLogo = fixture.connect(QStringLiteral("ana"), kAnaPassword, 2);
    QCOMPARE(column(*withLogo, kLogo.join(QLatin1Char('\n')), QStringLiteral("LOGOTIPO")), QVariantList {picture});
    auto without = fixture.connect(QStringLiteral("ana"), kAnaPassword, 1);
    QCOMPARE(column(*without, kLogo.join(QLatin1Char('\n')), QStringLiteral("LOGOTIPO")), QVariantList {QVariant()});
    auto none = fixture.connect(QStringLiteral("ana"), kAnaPassword, 9);
    QCOMPARE(column(*none, kLogo.join(QLatin1Char('\n')), QStringLiteral("LOGOTIPO")), QVariantList {});
}

void tst_PlantStatements::listRoutines()
{
    auto c = fixture_->connect();
    data::Statement q(*c);
    for (const QString &line : insertList(kColumnData))
        q.add(line);
    q.bind(QStringLiteral("CHAVE"), 7);
    q.bind(QStringLiteral("DADOS"), kDay);
    q.execute();
    list(*c, 8, {QStringLiteral("UE"), QStringLiteral("MI")});
    QCOMPARE(column(*c, QStringLiteral("SELECT DATA FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 7"), QStringLiteral("DATA")),
        QVariantList {QDateTime(kDay, QTime(0, 0))});
    QCOMPARE(column(*c, QStringLiteral("SELECT CARACTER FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 8 ORDER BY CARACTER"),
                 QStringLiteral("CARACTER")),
        (QVariantList {QStringLiteral("MI"), QStringLiteral("UE")}));
    q.clear();
    q.setText(kClearList);
    q.bind(QStringLiteral("Chave"), 99); // a key without rows is no error
    q.execute();
}

void tst_PlantStatements::lineList_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<double>("company");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QList<int>>("order");
    // Inactive 11, process 'D' 12 and line 40 of a company ANA may not see are never listed.
    QTest::newRow("session company 2 first")
        << "ana" << kAnaPassword << 2.0 << QList<int> {20, 10, 30} << QList<int> {1, 2, 2};
    QTest::newRow("session company 1 first")
        << "ana" << kAnaPassword << 1.0 << QList<int> {10, 20, 30} << QList<int> {1, 2, 2};
    QTest::newRow("a user without companies") << "beto" << kBetoPassword << 1.0 << QList<int> {} << QList<int> {};
}

void tst_PlantStatements::lineList()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(double, company);
    QFETCH(QList<int>, lines);
    QFETCH(QList<int>, order);
    auto c = fixture_->connect(user, password, company);
    data::Dataset d;
    fill(d, *c, kLineList);
    QCOMPARE(d.columnNames(),
        (QStringList {QStringLiteral("ID_LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
            QStringLiteral("DESCRICAO"), QStringLiteral("CAMPO_ORDEM")}));
    QList<int> ids, orders;
    for (int r = 0; r < d.recordCount(); ++r) {
        ids << d.valueAt(r, 0).toInt();
        orders << d.valueAt(r, 3).toInt();
    }
    QCOMPARE(ids, lines);
    QCOMPARE(orders, order);
}

void tst_PlantStatements::reportRows_data()
{
    QTest::addColumn<int>("lotFilterOn");
    QTest::addColumn<int>("chamberFilterOn");
    QTest::addColumn<QVariantList>("lots");
    QTest::addColumn<QVariantList>("chambers");
    QTest::addColumn<QList<int>>("sequences");
    // Carcasses 3 (no typification), 4 (farm CEP missing), 5 (other anomaly), 6 (no anomaly),
    // 9 (next day) and 10 (line 20) never appear; 11 appears once with two anomalies.
    QTest::newRow("no filter") << 0 << 0 << QVariantList {} << QVariantList {} << QList<int> {1, 2, 11, 7, 8};
    QTest::newRow("switches off ignore the lists") << 0 << 0 << ints({3}) << ints({102}) << QList<int> {1, 2, 11, 7, 8};
    QTest::newRow("lot filter") << 1 << 0 << ints({3}) << QVariantList {} << QList<int> {7};
    QTest::newRow("lot filter with two lots") << 1 << 0 << ints({4, 3}) << QVariantList {} << QList<int> {7, 8};
    QTest::newRow("lot filter, empty list") << 1 << 0 << QVariantList {} << QVariantList {} << QList<int> {};
    QTest::newRow("chamber filter by code") << 0 << 1 << QVariantList {} << ints({102}) << QList<int> {2, 11, 7};
    QTest::newRow("chamber code matching nothing") << 0 << 1 << QVariantList {} << ints({999}) << QList<int> {};
    QTest::newRow("both filters") << 1 << 1 << ints({1}) << ints({101}) << QList<int> {1};
}

void tst_PlantStatements::reportRows()
{
    QFETCH(int, lotFilterOn);
    QFETCH(int, chamberFilterOn);
    QFETCH(QVariantList, lots);
    QFETCH(QVariantList, chambers);
    QFETCH(QList<int>, sequences);
    auto c = fixture_->connect();
    list(*c, 4, lots);
    list(*c, 3, chambers);
    QCOMPARE(
        toInts(column(*c, kReport, QStringLiteral("SEQUENCIA_ABATE"), reportBinds(10, lotFilterOn, chamberFilterOn))),
        sequences);
}

void tst_PlantStatements::reportColumns()
{
    auto c = fixture_->connect();
    data::Dataset d;
    fill(d, *c, kReport, reportBinds(10, 0, 0));
    QCOMPARE(d.columnNames().join(QLatin1Char(',')),
        QStringLiteral("SIF,TOTAL_ABATIDO,PROPRIEDADE_RURAL,PECUARISTA,ID_LOTE_ABATE,LOTE,SEQUENCIA_ABATE,BANDA,"
                       "CLASSIFICACAO_RASTREABILIDADE,SIGLA,RASTREABILIDADE,DATA_ABERTURA_CAMARA,DESCLASSIFICACAO,"
                       "VALOR_PH,CAMARA,DESCRICAO,P_DATA_ABATE,LINHA_PRODUCAO,USUARIO"));
    auto at = [&](int row, const char *name) { return d.valueAt(row, d.indexOf(QLatin1String(name))); };
    QCOMPARE(at(0, "SIF").toString(), QStringLiteral("Serviço de Inspeção Federal - 101 - Unidade Campo Grande"));
    QCOMPARE(at(0, "TOTAL_ABATIDO").toInt(), 2);
    QCOMPARE(at(0, "PROPRIEDADE_RURAL").toString(), QStringLiteral("Fazenda Santa Luzia - Campo Grande/MS"));
    QCOMPARE(at(0, "PECUARISTA").toString(), QStringLiteral("João da Silva"));
    QCOMPARE(at(0, "ID_LOTE_ABATE").toInt(), 1000);
    QCOMPARE(at(0, "LOTE").toInt(), 1);
    QCOMPARE(at(0, "CLASSIFICACAO_RASTREABILIDADE").toString(), QStringLiteral("RASTREADO"));
    QCOMPARE(at(0, "RASTREABILIDADE").toLongLong(), 105000000000001LL); // the DIA number
    QCOMPARE(at(1, "RASTREABILIDADE").toLongLong(), 7600002LL); // no DIA: the ear tag
    QCOMPARE(at(0, "SIGLA").toString(), QStringLiteral("UE")); // the lot's destination
    QCOMPARE(at(1, "SIGLA").toString(), QStringLiteral("PH")); // the carcass's pH destination
    QCOMPARE(at(0, "DATA_ABERTURA_CAMARA").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(6, 10)));
    QCOMPARE(at(0, "DESCLASSIFICACAO").toString(), QStringLiteral("PH"));
    QCOMPARE(at(1, "VALOR_PH").toDouble(), 6.35);
    QCOMPARE(at(0, "CAMARA").toString(), QStringLiteral(" 001"));
    QCOMPARE(at(0, "DESCRICAO").toString(), QStringLiteral("Câmara 01"));
    QCOMPARE(at(0, "P_DATA_ABATE").toDateTime(), QDateTime(kDay, QTime(0, 0)));
    QCOMPARE(at(0, "LINHA_PRODUCAO").toString(), QStringLiteral("10 - Abate Bovino"));
    QCOMPARE(at(0, "USUARIO").toString(), QStringLiteral("ANA"));
    // BANDA: company 1 splits halves; the order of company 3 (no parameters) and of company 2 (switch 0) give AB.
    QStringList bandas;
    for (int r = 0; r < d.recordCount(); ++r)
        bandas << at(r, "BANDA").toString();
    QCOMPARE(bandas,
        (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("AB"),
            QStringLiteral("AB")}));
}

void tst_PlantStatements::lotRoutinesAnswerWithEachStatementsData()
{
    // A routine's answer is kept for the rows of one statement only: a change
    // made in between by another writer shows at once.
    PlantFixture fixture;
    auto c = fixture.connect();
    const QString rancher = QStringLiteral("SELECT TALVEX_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE(L.ID_LOTE_ABATE) N "
                                           "FROM TALVEX_PEC.LOTE_ABATE L WHERE L.ID_LOTE_ABATE = 1000");
    QCOMPARE(column(*c, rancher, QStringLiteral("N")), QVariantList {QStringLiteral("João da Silva")});
    fixture.write(QStringLiteral("UPDATE \"TALVEX_PEC.PECUARISTA\" SET NOME = 'João Neto' WHERE ID_PECUARISTA = 1"));
    QCOMPARE(column(*c, rancher, QStringLiteral("N")), QVariantList {QStringLiteral("João Neto")});
    // Within one statement every row of the lot gets the same answer.
    QCOMPARE(column(*c, kReport, QStringLiteral("PECUARISTA"), reportBinds(10, 0, 0)).first(),
        QVariant(QStringLiteral("João Neto")));
}

void tst_PlantStatements::reportSifFromTheCompany()
{
    // Line 20 has neither SIF nor place: the carcass company's SIF, city and state.
    auto c = fixture_->connect();
    QCOMPARE(column(*c, kReport, QStringLiteral("SIF"), reportBinds(20, 0, 0)),
        QVariantList {QStringLiteral("Serviço de Inspeção Federal - 100 - Campo Grande-MS")});
}

void tst_PlantStatements::emissionSwitch_data()
{
    QTest::addColumn<double>("company");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("printed") << 1.0 << QVariantList {1};
    QTest::newRow("not printed") << 2.0 << QVariantList {0};
    QTest::newRow("null") << 4.0 << QVariantList {QVariant()};
    QTest::newRow("no parameters row") << 3.0 << QVariantList {};
}

void tst_PlantStatements::emissionSwitch()
{
    QFETCH(double, company);
    QFETCH(QVariantList, values);
    auto c = fixture_->connect();
    const QVariantList got = column(*c, kEmissionSwitch.join(QLatin1Char('\n')),
        QStringLiteral("DATA_EMISSAO_RELATORIO"), {{QStringLiteral("codigo_empresa"), company}});
    QCOMPARE(got.size(), values.size());
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got[i].isNull() ? QVariant() : QVariant(got[i].toInt()), values[i]);
}

void tst_PlantStatements::lotLookup()
{
    auto c = fixture_->connect();
    data::Dataset d;
    fill(d, *c, test::lotLookup(1, QStringLiteral("04/03/2024")));
    QCOMPARE(d.columnNames(),
        (QStringList {QStringLiteral("SEL"), QStringLiteral("Sequência"), QStringLiteral("Propriedade Rural")}));
    QCOMPARE(d.recordCount(), 2); // lots 1 and 2 of company 1 on D; lot 1 of the next day is not
    QCOMPARE(d.valueAt(0, 2).toString(), QStringLiteral("( 1 )João da Silva - Fazenda Santa Luzia"));
    QCOMPARE(d.valueAt(1, 2).toString(), QStringLiteral("( 2 )Maria Conceição - Fazenda Boa Vista"));
    list(*c, 4, ints({1}));
    QCOMPARE(toInts(column(*c, test::lotLookup(1, QStringLiteral("04/03/2024")), QStringLiteral("Sequência"))),
        QList<int> {2});
    QCOMPARE(toInts(column(*c, test::lotLookup(3, QStringLiteral("04/03/2024")), QStringLiteral("Sequência"))),
        QList<int> {3});
}

void tst_PlantStatements::chamberLookup()
{
    auto c = fixture_->connect();
    data::Dataset d;
    fill(d, *c, test::chamberLookup(1, kDay));
    QCOMPARE(d.columnNames(),
        (QStringList {
            QStringLiteral("SEL"), QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("ATIVO")}));
    QCOMPARE(toInts(column(*c, test::chamberLookup(1, kDay), QStringLiteral("Código"))), (QList<int> {101, 102}));
    list(*c, 3, ints({101}));
    QCOMPARE(toInts(column(*c, test::chamberLookup(1, kDay), QStringLiteral("Código"))), QList<int> {102});
    QCOMPARE(toInts(column(*c, test::chamberLookup(2, kDay), QStringLiteral("Código"))), QList<int> {201});
}

void tst_PlantStatements::legend()
{
    auto c = fixture_->connect();
    const QVariantList codes = column(*c, kReport, QStringLiteral("SIGLA"), reportBinds(10, 0, 0));
    list(*c, 5, codes);
    data::Dataset d;
    fill(d, *c, kLegend);
    QStringList rows;
    for (int r = 0; r < d.recordCount(); ++r)
        rows << d.valueAt(r, 0).toString() + QLatin1Char('|') + d.valueAt(r, 1).toString();
    QCOMPARE(rows,
        (QStringList {QStringLiteral("UE|União Europeia"), QStringLiteral("MI|Mercado Interno"),
            QStringLiteral("UE|União Europeia - Cota"), QStringLiteral("PH|Desclassificado pH")}));
}

void tst_PlantStatements::searchDialog_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<int>>("lots");
    QTest::newRow("Upper, containing") << "WHERE Upper(\"Propriedade Rural\") LIKE :VALOR"
                                       << "%MARIA CONCEIÇÃO%" << QList<int> {2};
    QTest::newRow("Lower, starting") << "WHERE Lower(\"Propriedade Rural\") LIKE :VALOR"
                                     << "( 1 )joão%" << QList<int> {1};
    QTest::newRow("as typed is case-sensitive") << "WHERE \"Propriedade Rural\" LIKE :VALOR"
                                                << "%maria%" << QList<int> {};
    QTest::newRow("number column compared with text") << "WHERE \"Sequência\" = :VALOR"
                                                      << "2" << QList<int> {2};
    QTest::newRow("a quote in the value") << "WHERE \"Propriedade Rural\" LIKE :VALOR"
                                          << "%d'Oeste%" << QList<int> {};
}

void tst_PlantStatements::searchDialog()
{
    QFETCH(QString, condition);
    QFETCH(QString, value);
    QFETCH(QList<int>, lots);
    auto c = fixture_->connect();
    const QString sql = searchWrapper(test::lotLookup(1, QStringLiteral("04/03/2024")), condition);
    QCOMPARE(toInts(column(*c, sql, QStringLiteral("Sequência"), {{QStringLiteral("VALOR"), value}})), lots);
}

QTEST_GUILESS_MAIN(tst_PlantStatements)
#include "tst_plantstatements.moc"

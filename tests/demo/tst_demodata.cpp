// The demo plant database and the r11-plantdb tool: the same data for the
// same seed, one report of N rows for one line and day, a report plan that
// starts from the day, numbers held at their columns' scale, and bad input
// that changes nothing.
#include "data/connection.h"
#include "demo/demodata.h"
#include "plantdb/plantdialect.h"
#include "plantdb/plantfile.h"
#include "plantdb/plantinsert.h"
#include "plantdb/sqlitestatement.h"
#include "sql/catalog.h"
#include "support/plantfixture.h"
#include "support/statements.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QtTest>

using namespace r11::plantdb;
using namespace r11::sql;
using namespace r11::demo;

namespace {

// R11_BINARY_DIR is a string literal set by the build and joined to the path at compile time. The
// tool must be built before these tests run.
const QString kTool = QStringLiteral(R11_BINARY_DIR "/tools/r11-plantdb/r11-plantdb");

struct Run {
    int code;
    QString out, err;
};

// Runs the tool as a separate process and waits up to two minutes. The passwords go through the
// environment, added to the inherited one, so they never stand on the command line; badInput()
// passes a wrong one this way. Output and errors are kept apart, which lets a test count the lines
// of either.
Run tool(const QStringList &args, const QString &password = QStringLiteral("s3nha-certa"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("R11_PASSWORD"), password);
    env.insert(QStringLiteral("R11_ROLE_PASSWORD"), QStringLiteral("talvex"));
    p.setProcessEnvironment(env);
    p.start(kTool, args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A digest of the plant tables' rows, in key order.
QByteArray digest(const QString &path)
{
    sqlite3 *db = PlantFile::open(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const char *table : {"TALVEX_PEC.REGISTRO_ABATE", "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM",
             "TALVEX_PEC.LOTE_ABATE", "TALVEX_PEC.HISTORICO_ANOMALIA", "TALVEX_FIS.EMPRESA"}) {
        // Sorted by the first column, so the digest does not depend on the order in which rows
        // were stored. The table name is quoted because the dot is part of the name, not a schema
        // separator.
        SqliteStatement q(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(QLatin1String(table)));
        while (q.step())
            for (int c = 0; c < sqlite3_column_count(q.handle()); ++c)
                h.addData(q.blob(c) + '|');
    }
    sqlite3_close(db);
    return h.result();
}

// Reads the whole file, for comparing it byte by byte before and after a command.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// The tests share one temporary folder, which disappears with the object. Each test uses file
// names of its own there, so none depends on another having run.
class tst_DemoData : public QObject {
    Q_OBJECT
private slots:
    void sameSeedSameData();
    void oneLineOneDayIsOneReport();
    void reportPlanStartsFromTheDay();
    void logos();
    void badInput_data();
    void badInput();
    void roundedToTheScale_data();
    void roundedToTheScale();
    void numbersHoldTheirDeclaredScale();
    void numbersFitTheirDeclaredPrecision_data();
    void numbersFitTheirDeclaredPrecision();

private:
    QTemporaryDir dir_;
};

void tst_DemoData::sameSeedSameData()
{
    const QString a = dir_.filePath(QStringLiteral("a.db")), b = dir_.filePath(QStringLiteral("b.db")),
                  c = dir_.filePath(QStringLiteral("c.db"));
    // Neither of the first two files names a seed, so they also show that the default one is
    // fixed. The third asks for seed 2 and has to differ.
    QCOMPARE(tool({QStringLiteral("create"), a, QStringLiteral("--carcasses"), QStringLiteral("400")}).code, 0);
    QCOMPARE(tool({QStringLiteral("create"), b, QStringLiteral("--carcasses"), QStringLiteral("400")}).code, 0);
    QCOMPARE(tool({QStringLiteral("create"), c, QStringLiteral("--carcasses"), QStringLiteral("400"),
                      QStringLiteral("--seed"), QStringLiteral("2")})
                 .code,
        0);
    QCOMPARE(digest(a), digest(b));
    QVERIFY(digest(a) != digest(c));
}

void tst_DemoData::oneLineOneDayIsOneReport()
{
    const QString path = dir_.filePath(QStringLiteral("one.db"));
    // One day and one line put all 500 carcasses under the single report asked for below. With
    // more days or lines, its line and date would select only a part of them.
    const Run created = tool({QStringLiteral("create"), path, QStringLiteral("--carcasses"), QStringLiteral("500"),
        QStringLiteral("--days"), QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("1"),
        QStringLiteral("--ph-rate"), QStringLiteral("1")});
    QCOMPARE(created.code, 0);
    const Run rows = tool({QStringLiteral("query"), path, QStringLiteral("--user"), QStringLiteral("demo"),
        QStringLiteral("--param"), QStringLiteral("ID_LINHA_PRODUCAO=1"), QStringLiteral("--param"),
        QStringLiteral("DATA_ABATE=04/03/2024"), QStringLiteral("--param"), QStringLiteral("FILTRARLOTE=0"),
        QStringLiteral("--param"), QStringLiteral("FILTRARCAMARA=0"), r11::plantdb::test::kReport});
    QCOMPARE(rows.code, 0);
    QCOMPARE(rows.out.count(QLatin1Char('\n')), 1 + 500); // header and one row per carcass
    // The odd carcasses (no typification, CEP missing) are there but the report leaves them out.
    sqlite3 *db = PlantFile::open(path);
    qint64 count = 0;
    {
        // Finalized before the close: a connection with a live statement does not close.
        SqliteStatement all(db, QStringLiteral("SELECT COUNT(*) FROM \"TALVEX_PEC.REGISTRO_ABATE\""));
        all.step();
        count = all.integer(0);
    }
    sqlite3_close(db);
    QVERIFY(count > 500);
}

// On a file of many days every plant table of the report must be reached
// through an index from the day's chamber openings: a table scanned there
// walks every carcass of every day once per opening (a month of data took
// 1.2 s instead of 14 ms when the planner had statistics of the demo's few
// farms and companies).
void tst_DemoData::reportPlanStartsFromTheDay()
{
    const QString path = dir_.filePath(QStringLiteral("month.db"));
    QCOMPARE(tool({QStringLiteral("create"), path, QStringLiteral("--carcasses"), QStringLiteral("3000"),
                      QStringLiteral("--days"), QStringLiteral("20"), QStringLiteral("--lines"), QStringLiteral("2")})
                 .code,
        0);
    install();
    r11::data::Connection c;
    c.setParam(r11::data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
    c.setParam(r11::data::Connection::kUserName, QStringLiteral("demo"));
    c.setParam(r11::data::Connection::kPassword, QStringLiteral("s3nha-certa"));
    c.open();
    r11::plantdb::test::setUpSession(c, QStringLiteral("talvex"), 1);
    // The driver returns its handle as a variant that holds a sqlite3 pointer, and constData()
    // points at that pointer, hence the two dereferences. The connection still owns the handle, so
    // it is not closed here.
    sqlite3 *db = *static_cast<sqlite3 *const *>(c.database().driver()->handle().constData());
    QStringList steps;
    {
        // The plan is asked for the rewritten statement, since that is the text SQLite gets to
        // run, and on the session just set up. The inner block ends the statement before the
        // connection goes away.
        SqliteStatement plan(db, QStringLiteral("EXPLAIN QUERY PLAN ") + c.rewrite(r11::plantdb::test::kReport));
        while (plan.step())
            steps << plan.text(3);
    }
    // The day's index must appear in exactly one step: none means the report does not start from
    // the day, two that the openings are looked up again.
    QVERIFY2(steps.filter(QStringLiteral("IX_HISTORICO_LINHA_DATA")).size() == 1, qPrintable(steps.join(u'\n')));
    // SQLite describes a lookup by key or index as SEARCH and a walk over a whole table or index
    // as SCAN, so one step starting with SCAN fails the test. The whole plan is printed then.
    QVERIFY2(steps.filter(QRegularExpression(QStringLiteral("^SCAN "))).isEmpty(), qPrintable(steps.join(u'\n')));
}

void tst_DemoData::logos()
{
    const QByteArray withHeader = DemoData::logo(1, true), plain = DemoData::logo(1, false);
    QVERIFY(plain.startsWith("BM"));
    // The header is 8 bytes long, and the picture after it must equal the one made without a
    // header.
    QCOMPARE(withHeader.mid(8), plain);
    // All three header fields are little-endian: a 16-bit 1 at byte 0, a 16-bit 0x0100 at byte 2,
    // and at byte 4 the 32-bit length of the picture, which leaves out the header's own 8 bytes.
    QCOMPARE(qFromLittleEndian<quint16>(withHeader.constData()), quint16(1));
    QCOMPARE(qFromLittleEndian<quint16>(withHeader.constData() + 2), quint16(0x0100));
    QCOMPARE(qFromLittleEndian<quint32>(withHeader.constData() + 4), quint32(withHeader.size() - 8));
}

// The words starting with @ stand for paths in the temporary folder; badInput() puts the real ones
// in before it runs the tool. The password column goes to the tool's environment, and the message
// column is a piece of the expected error.
void tst_DemoData::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such file") << QStringList {QStringLiteral("query"), QStringLiteral("@missing"),
        QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("SELECT 1 FROM DUAL")}
                                  << "s3nha-certa"
                                  << "não encontrado";
    QTest::newRow("not a plant database") << QStringList {QStringLiteral("query"), QStringLiteral("@text"),
        QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("SELECT 1 FROM DUAL")}
                                          << "s3nha-certa"
                                          << "não é um banco de dados de planta";
    QTest::newRow("wrong password") << QStringList {QStringLiteral("query"), QStringLiteral("@plant"),
        QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("SELECT 1 FROM DUAL")}
                                    << "s3nha-errada"
                                    << "Usuário ou senha inválidos";
    // The login is right here, so the refusal comes from the statement itself, and it must name
    // the table.
    QTest::newRow("refused statement") << QStringList {QStringLiteral("query"), QStringLiteral("@plant"),
        QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("DELETE FROM R11_USUARIO")}
                                       << "s3nha-certa"
                                       << "Gravação recusada em R11_USUARIO";
    QTest::newRow("create over an existing file")
        << QStringList {QStringLiteral("create"), QStringLiteral("@plant")} << "s3nha-certa"
        << "já existe";
}

void tst_DemoData::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const QString plant = dir_.filePath(QStringLiteral("bad.db")), text = dir_.filePath(QStringLiteral("bad.txt"));
    // Made by the first row that runs and used again by the later ones. That works because each
    // row checks that its command left the file unchanged.
    if (!QFile::exists(plant))
        QCOMPARE(tool({QStringLiteral("create"), plant, QStringLiteral("--carcasses"), QStringLiteral("50")}).code, 0);
    QFile t(text);
    t.open(QIODevice::WriteOnly);
    t.write("texto\n");
    // Closing writes the text out, so the tool finds it on disk.
    t.close();
    for (QString &a : args)
        a.replace(QStringLiteral("@missing"), dir_.filePath(QStringLiteral("nenhum.db")))
            .replace(QStringLiteral("@plant"), plant)
            .replace(QStringLiteral("@text"), text);
    // Taken after the file is created and before the tool runs, so any difference afterwards is
    // the command's doing.
    const QByteArray before = bytes(plant);
    const Run run = tool(args, password);
    QVERIFY(run.code != 0);
    // The error must be a single line ending in a line break, fit to show to a user as it is.
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!run.err.contains(password));
    QCOMPARE(bytes(plant), before);
    // SQLite creates a missing file when it opens one by default. A query on a wrong path must not
    // leave an empty database behind.
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("nenhum.db"))));
}

void tst_DemoData::roundedToTheScale_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("held");
    // As doubles the sum is about 6.1499999999999995; rounded at two decimals it must be the 6.15
    // a person would work out.
    QTest::newRow("a sum just below the decimal") << 5.80 + 35 / 100.0 << 2 << 6.15;
    QTest::newRow("a sum just below, again") << 5.80 + 31 / 100.0 << 2 << 6.11;
    // Rounding goes by the decimal digits of the number, 6.145, and not by the slightly smaller
    // binary value behind them, which would give 6.14.
    QTest::newRow("a half rounds up although its double lies below") << 6.145 << 2 << 6.15;
    QTest::newRow("a half below zero rounds away from it") << -2.5 << 0 << -3.0;
    // The carry passes through all the nines and adds a whole digit: 99.995 becomes 100.00.
    QTest::newRow("a carry through the nines") << 99.995 << 2 << 100.0;
    QTest::newRow("fewer decimals than the scale stay") << 6.1 << 2 << 6.1;
    QTest::newRow("a tiny value becomes zero") << 1e-7 << 2 << 0.0;
    // A scale of -1 means that none was declared, so 0.30000000000000004 is returned as it is,
    // with no rounding.
    QTest::newRow("no scale keeps every digit") << 0.1 + 0.2 << -1 << 0.1 + 0.2;
}

void tst_DemoData::roundedToTheScale()
{
    QFETCH(double, value);
    QFETCH(int, scale);
    QFETCH(double, held);
    QCOMPARE(roundToScale(value, scale), held);
}

// Every number the demo wrote into a NUMBER(p,s) column reads back with at
// most s decimals, as the production server holds it.
void tst_DemoData::numbersHoldTheirDeclaredScale()
{
    const QString path = dir_.filePath(QStringLiteral("scale.db"));
    QCOMPARE(tool({QStringLiteral("create"), path, QStringLiteral("--carcasses"), QStringLiteral("300")}).code, 0);
    sqlite3 *db = PlantFile::open(path);
    int checked = 0;
    QStringList wrong;
    // Takes the columns from the catalog, so a column added there with a scale is checked without
    // a change here.
    for (const CatalogTable &t : Catalog::plant().tables()) {
        for (const CatalogColumn &c : t.columns) {
            const int scale = declaredScale(QLatin1String(c.type));
            // Columns without a scale or with scale 0 are passed over, and so are temporary
            // tables, whose rows belong to a session.
            if (scale <= 0 || t.temporary)
                continue;
            // Nulls are left out because sqlite3_column_double() reads them as 0.0, which would
            // raise the count of checked values without checking anything.
            SqliteStatement q(db,
                QStringLiteral("SELECT %1 FROM \"%2\" WHERE %1 IS NOT NULL")
                    .arg(QLatin1String(c.name), QLatin1String(t.name)));
            while (q.step()) {
                const double v = sqlite3_column_double(q.handle(), 0);
                // Gives the fewest digits that read back as the same double: a value held as 6.15
                // shows two decimals, while 6.1499999999999995 shows sixteen and is reported. A
                // whole number has no point, so its decimal part is empty and passes.
                const QString shortest = QLocale::c().toString(v, 'f', QLocale::FloatingPointShortest);
                ++checked;
                if (shortest.section(QLatin1Char('.'), 1).size() > scale)
                    wrong << QStringLiteral("%1.%2 = %3").arg(QLatin1String(t.name), QLatin1String(c.name), shortest);
            }
        }
    }
    sqlite3_close(db);
    QVERIFY(checked > 600); // pH and weight of every carcass
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(u'\n')));
}

void tst_DemoData::numbersFitTheirDeclaredPrecision_data()
{
    // A value is written as the server holds it or not at all: rounded to
    // the scale first, then refused past the whole digits, naming the column.
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("column"); // 1-based, as bound
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("refusal"); // empty: written
    const QString carcass = QStringLiteral("TALVEX_PEC.REGISTRO_ABATE"); // 6: SEQUENCIA_ABATE NUMBER(6,0)
    const QString item = QStringLiteral("TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM"); // 5: VALOR_PH NUMBER(5,2)
    const QString keys = QStringLiteral("TALVEX.CLAUSULA_IN"); // 2: NUMERO NUMBER
    // The end of the message that the two rows past the limit share; each puts its own value in
    // front.
    const QString tooLong = QStringLiteral("não cabe na coluna TALVEX_PEC.REGISTRO_ABATE.SEQUENCIA_ABATE, NUMBER(6,0): "
                                           "ela guarda números de até 6 algarismos inteiros");
    QTest::newRow("the largest sequence") << carcass << 6 << 999999.0 << QString();
    QTest::newRow("one past it") << carcass << 6 << 1000000.0 << "O valor 1000000 " + tooLong;
    QTest::newRow("one past it below zero") << carcass << 6 << -1000000.0 << "O valor -1000000 " + tooLong;
    // NUMBER(5,2) leaves 5 - 2 = 3 whole digits. 999.994 rounds to 999.99 and fits, while 999.995
    // in the next row rounds to 1000.00 and needs a fourth. The message there gives the rounded
    // value, 1000.
    QTest::newRow("a pH just under the limit once rounded") << item << 5 << 999.994 << QString();
    QTest::newRow("a pH that rounds up past it")
        << item << 5 << 999.995 << "O valor 1000 não cabe na coluna TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM.VALOR_PH";
    // Infinity has no digits to count, so it must be refused on its own account.
    QTest::newRow("an endless number") << item << 5 << std::numeric_limits<double>::infinity() << "O valor inf";
    QTest::newRow("NUMBER without precision holds any size") << keys << 2 << 1e300 << QString();
}

void tst_DemoData::numbersFitTheirDeclaredPrecision()
{
    QFETCH(QString, table);
    QFETCH(int, column);
    QFETCH(double, value);
    QFETCH(QString, refusal);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Looked up by name in the catalog, which also supplies the CREATE statement, so the limits
    // tested are the declared ones.
    const CatalogTable *t = Catalog::plant().table(table);
    QVERIFY(t);
    sqliteExec(db, Catalog::createStatement(*t));
    QString refused;
    try {
        PlantInsert insert(db, table);
        // Every column is bound to null first, numbered from 1 as in SQLite, and then the one
        // under test is bound again with its value. Nothing else in the row can be the cause of a
        // refusal.
        for (int c = 1; c <= int(t->columns.size()); ++c)
            insert.bindNull(c);
        // The refusal may come from bind() or from run(); both are inside the try. Leaving that
        // block also destroys the insert, before the rows are counted.
        insert.bind(column, value).run();
    } catch (const r11::Error &e) {
        refused = e.message();
    }
    // Starts at -1, a number COUNT(*) cannot return, so a count that was never read is not taken
    // for an empty table.
    qint64 written = -1;
    {
        SqliteStatement rows(db, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table));
        rows.step();
        written = rows.integer(0);
    }
    // SQLite answers SQLITE_BUSY here while a statement is still alive, so this also checks that a
    // refused insert released its own.
    QCOMPARE(sqlite3_close(db), SQLITE_OK);
    if (refusal.isEmpty()) {
        QCOMPARE(refused, QString());
        QCOMPARE(written, 1);
    } else {
        // Only the beginning is compared, so a row may give just the part of the message that
        // matters to it.
        QVERIFY2(refused.startsWith(refusal), qPrintable(refused));
        // A refused value must leave no row at all, not one with a null or a shortened number in
        // its place.
        QCOMPARE(written, 0);
    }
}

QTEST_GUILESS_MAIN(tst_DemoData)
#include "tst_demodata.moc"

// Inputs the fuzz targets (fuzz/) found to fail, kept as regular cases. Each
// row names what went wrong before its fix.
#include "base/errors.h"
#include "sql/dialectrewriter.h"

#include <QTest>
#include <sqlite3.h>

using namespace r11::sql;

namespace {

// Runs a rewritten text on a small SQLite database; the first row's cells, or the error.
QStringList runOnSqlite(const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE T0 (X INTEGER); INSERT INTO T0 VALUES (1)", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    QStringList cells;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        cells << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    } else if (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            cells << QStringLiteral("%1=%2").arg(QString::fromUtf8(sqlite3_column_name(stmt, i)),
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return cells;
}

} // namespace

class tst_FuzzFindings : public QObject {
    Q_OBJECT
private slots:
    void rewrittenStatementsRunOnTheEmbeddedDatabase_data()
    {
        QTest::addColumn<QString>("production");
        QTest::addColumn<QStringList>("firstRow");
        // Was "... ELSE ( 'b') ENDT": the alias glued to the CASE's END, a syntax error.
        QTest::newRow("alias right after a DECODE")
            << QStringLiteral("SELECT DECODE(X, 1, 'a', 'b')T FROM T0") << QStringList {QStringLiteral("T=a")};
        QTest::newRow("two DECODEs, aliases without blanks")
            << QStringLiteral("SELECT DECODE(X, 2, 'a', 'b')U,DECODE(X, 1, 'c')V FROM T0")
            << QStringList {QStringLiteral("U=b"), QStringLiteral("V=c")};
        QTest::newRow("DECODE before a parenthesis")
            << QStringLiteral("SELECT DECODE(X, 1, 2, 3)*(4) N FROM T0") << QStringList {QStringLiteral("N=8")};
        // Was "WHERENULL IS NULL": the empty text became NULL right after a keyword (found as "END's'||...").
        QTest::newRow("empty text right after a keyword")
            << QStringLiteral("SELECT X N FROM T0 WHERE''IS NULL") << QStringList {QStringLiteral("N=1")};
        QTest::newRow("alias right after a number")
            << QStringLiteral("SELECT 1N FROM T0") << QStringList {QStringLiteral("N=1")};
        // Was "FROM T0, T0 T0_2 T0 B ON ...": the second T0's new alias written over the JOIN after it.
        QTest::newRow("an unaliased table again, then a join")
            << QStringLiteral("SELECT COUNT(*) N FROM T0, T0 JOIN T0 B ON B.X = 1")
            << QStringList {QStringLiteral("N=1")};
        QTest::newRow("an unaliased table again, at the end")
            << QStringLiteral("SELECT COUNT(*) N FROM T0, T0") << QStringList {QStringLiteral("N=1")};
    }

    void rewrittenStatementsRunOnTheEmbeddedDatabase()
    {
        QFETCH(QString, production);
        QFETCH(QStringList, firstRow);
        const QString sqlite = DialectRewriter().rewrite(production);
        QCOMPARE(runOnSqlite(sqlite), firstRow);
    }
};

QTEST_APPLESS_MAIN(tst_FuzzFindings)
#include "tst_fuzzfindings.moc"

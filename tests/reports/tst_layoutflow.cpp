// The band flow of the R11 page: lots, chambers, counts, the summary and the
// legend, as a dump of the bands placed page by page.
#include "support/layout_fixture.h"

#include <QTest>

using namespace layouttest;

// Generates the report from small lists of blocks and compares the sequence of bands with a text
// dump, in which "|" separates pages. Each block gives a lot, a chamber and a number of rows; the
// fixture turns them into data, and the report's trace then supplies the position of each band.
// The other slots cover a run without rows, repeated runs and a failing legend writer. Declaring
// the metatype lets a list of blocks travel as a test column.
Q_DECLARE_METATYPE(QList<layouttest::Block>)

class tst_LayoutFlow : public QObject {
    Q_OBJECT
private slots:
    void flow_data();
    void flow();
    void noRowsGiveOneBlankPage();
    void legendIsWrittenBeforeItIsRead();
};

void tst_LayoutFlow::flow_data()
{
    QTest::addColumn<QList<Block>>("blocks");
    QTest::addColumn<int>("legendRows");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one lot, one chamber: the three counts agree")
        << QList<Block> {{1032, 7, 3}} << 1 << "PH G1H D D D G2F(3) G1F(3) SUM(3) LT LD PF";
    QTest::newRow("two chambers in a lot: a chamber footer between them, no chamber header")
        << QList<Block> {{1032, 7, 2}, {1032, 29, 1}} << 1 << "PH G1H D D G2F(2) D G2F(1) G1F(3) SUM(3) LT LD PF";
    // Chamber 7 occurs in both lots, yet its count goes from 2 back to 1; only SUM(3) runs across
    // the lots.
    QTest::newRow("each lot starts a new page; the chamber count restarts with the lot") << QList<Block> {
        {1032, 7, 2}, {1035, 7, 1}} << 2 << "PH G1H D D G2F(2) G1F(2) PF | PH G1H D G2F(1) G1F(1) SUM(3) LT LD LD PF";
    // 64 details fill the first page of a lot.
    QTest::newRow("a lot over two pages repeats its header, its counts cover all its rows")
        << QList<Block> {{1032, 7, 70}} << 1
        << "PH G1H " + repeat(QStringLiteral("D"), 64) + " PF | PH G1H " + repeat(QStringLiteral("D"), 6)
            + " G2F(70) G1F(70) SUM(70) LT LD PF";
    // With details of 3.440 mm and footers of 4.763 mm, 62 rows and the chamber footer take
    // 218.043 mm. The lot footer would make it 222.806 mm, which no longer fits, although 64
    // details (220.160 mm) do.
    QTest::newRow("a lot footer alone at the top of a page gets the lot header")
        << QList<Block> {{1032, 7, 62}} << 1
        << "PH G1H " + repeat(QStringLiteral("D"), 62) + " G2F(62) PF | PH G1H G1F(62) SUM(62) LT LD PF";
    QTest::newRow("a legend that just fits stays below the summary") << QList<Block> {
        {1032, 7, 55}} << 1 << "PH G1H " + repeat(QStringLiteral("D"), 55) + " G2F(55) G1F(55) SUM(55) LT LD PF";
    // One more legend row than in the case above moves the title too, and the new page gets no lot
    // header.
    QTest::newRow("a legend too long for the rest of the page moves whole")
        << QList<Block> {{1032, 7, 55}} << 2
        << "PH G1H " + repeat(QStringLiteral("D"), 55) + " G2F(55) G1F(55) SUM(55) PF | PH LT LD LD PF";
}

void tst_LayoutFlow::flow()
{
    QFETCH(QList<Block>, blocks);
    QFETCH(int, legendRows);
    QFETCH(QString, expected);
    R11Fixture f(blocks);
    f.legendRows = legendRows;
    const auto &pages = f.generate();
    QCOMPARE(f.layout.report.flowDump(), expected);
    QCOMPARE(int(pages.size()), int(expected.count(QLatin1Char('|'))) + 1);
    // The legend is written once per generation, however many pages result.
    QCOMPARE(f.legendWrites, 1);
    // Every page ends with its footer at the foot of the paper.
    for (const r11::banding::TraceEntry &e : f.layout.report.trace()) {
        if (e.token == QLatin1String("PF"))
            QVERIFY(qFuzzyCompare(e.top, kFooterTop));
        if (e.token == QLatin1String("PH"))
            QVERIFY(qFuzzyCompare(e.top, kMargin));
    }
}

void tst_LayoutFlow::noRowsGiveOneBlankPage()
{
    R11Fixture f(QList<Block> {});
    int logoCalls = 0;
    f.layout.loadCompanyLogo = [&] {
        ++logoCalls;
        return QImage();
    };
    const auto &pages = f.generate();
    QCOMPARE(int(pages.size()), 1);
    // The blank page has no page header or footer either, only its A4 size.
    QVERIFY(pages.front().items.empty());
    QCOMPARE(pages.front().size, QSizeF(210, 297));
    QCOMPARE(f.layout.report.flowDump(), QString());
    QCOMPARE(f.legendWrites, 0); // no summary, so no legend
    QCOMPARE(logoCalls, 1); // the report's own event still runs
}

void tst_LayoutFlow::legendIsWrittenBeforeItIsRead()
{
    R11Fixture f;
    f.legendRows = 3;
    f.generate();
    QVERIFY(f.layout.report.flowDump().endsWith(QLatin1String("SUM(3) LT LD LD LD PF")));
    // Generating again writes and reads the legend again.
    f.legendRows = 1;
    // Going from three rows to one shows that no legend rows of the first run are left over.
    f.generate();
    QCOMPARE(f.legendWrites, 2);
    QVERIFY(f.layout.report.flowDump().endsWith(QLatin1String("SUM(3) LT LD PF")));
    // A failure while the legend is written ends the generation.
    f.layout.writeLegendCodes = [] { throw r11::DatabaseError(QStringLiteral("ORA-00942")); };
    QVERIFY_THROWS_EXCEPTION(r11::DatabaseError, f.generate());
    // The earlier runs had produced pages, so this shows that a failed generation leaves none of
    // them behind.
    QVERIFY(f.layout.report.pages().empty());
}

QTEST_MAIN(tst_LayoutFlow)
#include "tst_layoutflow.moc"

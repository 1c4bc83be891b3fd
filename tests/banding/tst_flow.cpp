// The band flow of the engine on a small page (100 x 60 mm, 5 mm margins):
// page header 10, lot header 8, chamber header none, detail 5, chamber and lot
// footers 4 with counts, summary 6 with a count and a sub-report at 2 (title
// 3, detail 4), page footer 5. The body runs from 15 to 50 mm.
#include "banding/report.h"
#include "support/tablepipeline.h"

#include <QTest>

using namespace r11::banding;

namespace {

// "1A 1A 2B": one row per token, lot number then chamber letter.
QList<QVariantList> rowsOf(const QString &spec)
{
    // A token's first character becomes LOT and the rest CAM, so lot numbers have one digit. SEQ
    // runs from 1 over the whole spec: "1A 1A 2B" gives (1, A, 1), (1, A, 2), (2, B, 3). Empty
    // parts are skipped, so an empty spec gives no rows.
    QList<QVariantList> rows;
    int seq = 0;
    for (const QString &token : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        rows.append({token.left(1).toInt(), token.mid(1), ++seq});
    return rows;
}

QList<QVariantList> legendOf(int count)
{
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("C%1").arg(i)});
    return rows;
}

QString repeat(const QString &token, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(token);
    return parts.join(QLatin1Char(' '));
}

// Holds the whole fixture in one place: the report points at the two pipelines and its closures
// capture this, so an instance must stay where it was built. The pipelines are declared before the
// report and therefore outlive it on destruction.
struct SmallReport {
    TablePipeline rows;
    TablePipeline legend;
    Report report;
    // These pointers come from the references returned while building the report; tests use them
    // to change a setting before generate().
    Group *lot = nullptr;
    Group *chamber = nullptr;
    SubReport *sub = nullptr;
    // The closures set below raise these counters and nothing resets them, so they add up over
    // several generations.
    int reportEvents = 0;
    int headerEvents = 0;
    int summaryEvents = 0;

    SmallReport(const QString &spec, int legendRows = 0)
        : rows({QStringLiteral("LOT"), QStringLiteral("CAM"), QStringLiteral("SEQ")}, rowsOf(spec)),
          legend({QStringLiteral("CODE")}, legendOf(legendRows))
    {
        const FontSpec font {QStringLiteral("Arial"), 8, false, false};
        report.page.paper = QSizeF(100, 60);
        report.page.margins = QMarginsF(5, 5, 5, 5);
        report.pipeline = &rows;
        report.recordTrace = true;
        report.beforePrint = [this] { ++reportEvents; };

        report.pageHeader.height = 10;
        report.pageHeader.add<Label>(QRectF(0, 0, 0, 4), QStringLiteral("Header"), font);
        report.pageHeader.beforePrint = [this] { ++headerEvents; };
        report.pageFooter.height = 5;
        report.pageFooter.add<SystemVariable>(QRectF(0, 0, 20, 4), SystemVariable::PageNumber, font);

        // LOT is added first and is the outer group, G1 in the flow; CAM becomes G2. CAM gets no
        // header height, which is why no G2H appears in the expected flows.
        lot = &report.addGroup(QStringLiteral("LOT"));
        lot->startNewPage = true;
        lot->reprintHeader = true;
        lot->header.height = 8;
        lot->header.add<DBText>(QRectF(0, 0, 20, 4), QStringLiteral("LOT"), font);
        lot->footer.height = 4;
        // The reset group decides where a count starts again: here at each lot, in the chamber
        // footer at each chamber. The summary's count has none and covers the whole report.
        lot->footer.add<Count>(QRectF(0, 0, 20, 4), QStringLiteral("SEQ"), font).resetGroup = lot;

        chamber = &report.addGroup(QStringLiteral("CAM"));
        chamber->footer.height = 4;
        chamber->footer.add<Count>(QRectF(0, 0, 20, 4), QStringLiteral("SEQ"), font).resetGroup = chamber;

        report.detail.height = 5;
        report.detail.add<DBText>(QRectF(0, 0, 20, 4), QStringLiteral("SEQ"), font);

        report.summary.height = 6;
        report.summary.add<Count>(QRectF(0, 0, 20, 4), QStringLiteral("SEQ"), font);
        report.summary.beforePrint = [this] { ++summaryEvents; };
        // The sub-report starts 2 mm into the summary, not below its 6 mm: a summary at 36 puts
        // the title at 38.
        sub = &report.summary.add<SubReport>(QRectF(0, 2, 90, 3), &legend);
        sub->title.height = 3;
        sub->title.add<Label>(QRectF(0, 0, 0, 3), QStringLiteral("Codes"), font);
        sub->detail.height = 4;
        sub->detail.add<DBText>(QRectF(0, 0, 20, 3), QStringLiteral("CODE"), font);
    }
};

QStringList textsOf(const Page &page)
{
    QStringList texts;
    for (const Primitive &p : page.items)
        if (const auto *t = std::get_if<TextPrim>(&p))
            texts.append(t->text);
    return texts;
}

} // namespace

// The expected flows name the bands in print order, with "|" between pages and a band's count in
// parentheses. PH and PF are page header and footer, G1 and G2 the groups with H or F, D a detail,
// SUM the summary, ST and SD the sub-report's title and details.
class tst_Flow : public QObject {
    Q_OBJECT
private slots:
    void groups_data();
    void groups();
    void subReport_data();
    void subReport();
    void noRowsGiveOneBlankPage();
    void eventsAndVisibility();
    void streamingMatchesCache();
    void unknownFieldFailsAndLeavesNoPages();
};

void tst_Flow::groups_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("reprint");
    QTest::addColumn<QString>("flow");

    // From 15 mm the lot header ends at 23, the details at 33, the footers at 37 and 41, and the
    // summary at 47, inside the limit of 50.
    QTest::newRow("one lot, one chamber: three equal counts")
        << "1A 1A" << true << "PH G1H D D G2F(2) G1F(2) SUM(2) PF";
    // The lot footer ends at 45 and the summary would reach 51, so it moves. Both groups are
    // closed by then, so no lot header is repeated above it.
    QTest::newRow("two chambers in a lot: a chamber footer between them, summary on a new page")
        << "1A 1B" << true << "PH G1H D G2F(1) D G2F(1) G1F(2) PF | PH SUM(2) PF";
    QTest::newRow("each lot starts a new page")
        << "1A 2A" << true << "PH G1H D G2F(1) G1F(1) PF | PH G1H D G2F(1) G1F(1) SUM(2) PF";
    QTest::newRow("a new lot resets the chamber count though the chamber is the same")
        << "1A 1A 2A" << true << "PH G1H D D G2F(2) G1F(2) PF | PH G1H D G2F(1) G1F(1) SUM(3) PF";
    // Five details end at 48 and a sixth would reach 53. The counts go on over the break, so both
    // footers show 6.
    QTest::newRow("a lot over two pages repeats its header and counts all its rows")
        << repeat(QStringLiteral("1A"), 6) << true << "PH G1H D D D D D PF | PH G1H D G2F(6) G1F(6) SUM(6) PF";
    // Four details end at 43 and the chamber footer at 47; the lot footer would reach 51.
    QTest::newRow("a lot footer alone at the top of a page gets the lot header above it")
        << repeat(QStringLiteral("1A"), 4) << true << "PH G1H D D D D G2F(4) PF | PH G1H G1F(4) SUM(4) PF";
    QTest::newRow("without repeating, the further page has no lot header")
        << repeat(QStringLiteral("1A"), 6) << false << "PH G1H D D D D D PF | PH D G2F(6) G1F(6) SUM(6) PF";
}

void tst_Flow::groups()
{
    QFETCH(QString, rows);
    QFETCH(bool, reprint);
    QFETCH(QString, flow);
    SmallReport r(rows);
    r.lot->reprintHeader = reprint;
    r.report.generate();
    QCOMPARE(r.report.flowDump(), flow);
    // Pages are joined by "|", so there is one page more than there are bars.
    QCOMPARE(int(r.report.pages().size()), int(flow.count(QLatin1Char('|'))) + 1);
    QCOMPARE(r.headerEvents, int(r.report.pages().size()));
    QCOMPARE(r.summaryEvents, 1);
    // The footer prints the page number of each page.
    for (const Page &page : r.report.pages())
        QVERIFY(textsOf(page).contains(QString::number(page.number)));
}

void tst_Flow::subReport_data()
{
    QTest::addColumn<int>("legendRows");
    QTest::addColumn<bool>("keepTogether");
    QTest::addColumn<QString>("flow");

    // For one row these bands put the summary at 36 to 42, so the sub-report starts at 38 and has
    // 12 mm left.
    const QString before = QStringLiteral("PH G1H D G2F(1) G1F(1) SUM(1)");
    QTest::newRow("empty: nothing printed") << 0 << true << before + " PF";
    // Title and two details need 3 + 8 = 11 mm and end at 49.
    QTest::newRow("fits below the summary") << 2 << true << before + " ST SD SD PF";
    // Three details need 15 mm and would end at 53, so the title moves with them.
    QTest::newRow("too long for the rest of the page: moves whole") << 3 << true << before + " PF | PH ST SD SD SD PF";
    // Ten details need 43 mm, more than the 35 mm body. After the move the title ends at 18 and
    // eight details end at exactly 50, which still fits; two are left over.
    QTest::newRow("taller than a page: moves, then breaks where it must")
        << 10 << true << before + " PF | PH ST " + repeat(QStringLiteral("SD"), 8) + " PF | PH SD SD PF";
    QTest::newRow("not kept together: breaks at the page end") << 3 << false << before + " ST SD SD PF | PH SD PF";
}

void tst_Flow::subReport()
{
    QFETCH(int, legendRows);
    QFETCH(bool, keepTogether);
    QFETCH(QString, flow);
    SmallReport r(QStringLiteral("1A"), legendRows);
    r.sub->keepTogether = keepTogether;
    r.report.generate();
    QCOMPARE(r.report.flowDump(), flow);
    // Sub-report bands sit below the summary's own part on its page, or at the top of the body.
    for (const TraceEntry &e : r.report.trace()) {
        // 38 is the summary's top at 36 plus the 2 mm offset; 15 is the top of the body after a
        // move.
        if (e.token == QLatin1String("ST"))
            QVERIFY2(qFuzzyCompare(e.top, 38.0) || qFuzzyCompare(e.top, 15.0), qPrintable(QString::number(e.top)));
    }
}

void tst_Flow::noRowsGiveOneBlankPage()
{
    // The legend has three rows, so the empty page also shows that a sub-report does not print
    // when its summary does not.
    SmallReport r(QString(), 3);
    QStringList status;
    r.report.onStatus = [&](const QString &s) { status.append(s); };
    r.report.generate();
    QCOMPARE(int(r.report.pages().size()), 1);
    // Even the page header and footer stay off this page, yet the report event and the status
    // message still come once.
    QVERIFY(r.report.pages().front().items.empty());
    QCOMPARE(r.report.flowDump(), QString());
    QCOMPARE(r.reportEvents, 1);
    QCOMPARE(r.summaryEvents, 0);
    QCOMPARE(status, QStringList {QStringLiteral("Gerando página 1...")});
}

void tst_Flow::eventsAndVisibility()
{
    SmallReport r(repeat(QStringLiteral("1A"), 10));
    auto &note = r.report.pageFooter.add<Label>(
        QRectF(30, 0, 0, 4), QStringLiteral("first page only"), FontSpec {QStringLiteral("Arial"), 8, false, false});
    int pageHeaders = 0;
    // This replaces the fixture's counting closure. The header event comes before the same page's
    // footer is printed, so it can decide whether the note shows there.
    r.report.pageHeader.beforePrint = [&] { note.visible = ++pageHeaders == 1; };
    int details = 0;
    // The event runs for hidden rows too, otherwise the band could never become visible again.
    // Rows 2, 4, 6, 8 and 10 print and end at 48, so the chamber footer opens page two.
    r.report.detail.beforePrint = [&] { r.report.detail.visible = ++details % 2 == 0; };
    QStringList status;
    r.report.onStatus = [&](const QString &s) { status.append(s); };
    r.report.generate();
    // Hidden details leave no room taken; the counts still cover every row.
    QCOMPARE(r.report.flowDump(), QStringLiteral("PH G1H D D D D D PF | PH G1H G2F(10) G1F(10) SUM(10) PF"));
    QCOMPARE(details, 10);
    QVERIFY(textsOf(r.report.pages()[0]).contains(QStringLiteral("first page only")));
    QVERIFY(!textsOf(r.report.pages()[1]).contains(QStringLiteral("first page only")));
    QCOMPARE(status, (QStringList {QStringLiteral("Gerando página 1..."), QStringLiteral("Gerando página 2...")}));

    // A second generation runs every event again and replaces the pages.
    r.report.generate();
    QCOMPARE(r.reportEvents, 2);
    QCOMPARE(int(r.report.pages().size()), 2);
}

void tst_Flow::streamingMatchesCache()
{
    // By the band heights this fills four pages: lot 1, two pages for lot 2, and one where the
    // sub-report ends.
    SmallReport r(QStringLiteral("1A 1A 1B 2A 2A 2A 2A 2A 2B"), 3);
    r.report.generate();
    std::vector<Page> streamed;
    // The comparison below relies on a streamed run leaving the pages cached by the first run in
    // place. Each page is copied, as the references are not kept beyond the call.
    r.report.generate([&](Page &page) { streamed.push_back(page); });
    QCOMPARE(streamed.size(), r.report.pages().size());
    for (size_t i = 0; i < streamed.size(); ++i) {
        QCOMPARE(streamed[i].number, int(i) + 1);
        QCOMPARE(textsOf(streamed[i]), textsOf(r.report.pages()[i]));
    }
}

void tst_Flow::unknownFieldFailsAndLeavesNoPages()
{
    SmallReport r(QStringLiteral("1A"));
    r.report.generate();
    // Without pages from a good run first, the final check for an empty list would prove nothing
    // about the failed one.
    QVERIFY(!r.report.pages().empty());
    r.report.detail.add<DBText>(
        QRectF(30, 0, 20, 4), QStringLiteral("MISSING"), FontSpec {QStringLiteral("Arial"), 8, false, false});
    QVERIFY_THROWS_EXCEPTION(r11::Error, r.report.generate());
    QVERIFY(r.report.pages().empty());
}

QTEST_MAIN(tst_Flow)
#include "tst_flow.moc"

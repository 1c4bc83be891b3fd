// r11-bench-search [--rows N] [--runs R]
// Times the search dialog over a lookup of N rows (SEL, key, two text columns
// and the active flag, so the filter panel and content-sized columns are on):
//  1. Open to the first painted grid: the base statement and the opening
//     search (both load every row), the grid prepared and the window shown;
//  2. one search typed in the search box and Enter, to the rows loaded and to
//     the grid painted again, about half of the rows found;
//  3. a bulk tick over the found rows and a sort by a column title.
// The peer is the data layer alone, in the same run: the same statement texts
// with the same bound value filled into an in-memory dataset, no widgets.
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/statement.h"
#include "search/searchdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using namespace r11;

namespace {

struct PassThrough : data::Dialect {
    void attach(QSqlDatabase &, const QString &, const QString &) override {}
    QString rewrite(const QString &sql) const override { return sql; }
};

const QString kLookup
    = QStringLiteral(R"(select 0 SEL, ID "Código", NOME "Nome", GRUPO "Grupo", ATIVO from PRODUTO order by ID)");

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool makeDatabase(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db,
        "CREATE TABLE PRODUTO (ID NUMBER(9,0), NOME VARCHAR2(60), GRUPO VARCHAR2(20), ATIVO NUMBER(1,0));"
        "BEGIN;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO PRODUTO VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    const char *groups[] = {"Bovino", "Suíno", "Aves", "Padaria", "Frios"};
    for (int i = 1; i <= rows; ++i) {
        const QByteArray name = QStringLiteral("Produto %1 - Câmara %2").arg(i).arg(i % 97).toUtf8();
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, groups[i % 5], -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 4, i % 10 == 0 ? 0 : 1);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The data layer alone: a statement filled into a dataset.
double peerLoad(data::Connection &connection, const QStringList &lines, const QString &value, int *rows)
{
    QElapsedTimer t;
    t.start();
    data::Statement q(connection);
    for (const QString &line : lines)
        q.add(line);
    q.bind(search::SearchDialog::kValueParameter, value);
    data::Dataset ds;
    ds.setQuery(&q);
    ds.open();
    *rows = ds.recordCount();
    return double(t.nsecsElapsed()) / 1e6;
}

// Notes the end of the grid's paint passes through the cell-painting hook.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(search::SearchDialog &d)
    {
        auto *grid = d.findChild<widgets::DataGrid *>(QStringLiteral("grid"));
        auto original = grid->cellPaintHandler();
        grid->setCellPaintHandler([this, original](widgets::DataGrid::CellPaint &cell) {
            original(cell);
            lastCell = clock.nsecsElapsed();
            ++cells;
        });
        clock.start();
    }
    // Processes events until a paint pass that started after `since` has ended.
    double waitForPaintAfter(qint64 since)
    {
        const qint64 before = cells;
        QElapsedTimer limit;
        limit.start();
        while ((cells == before || lastCell < since) && limit.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return double(lastCell - since) / 1e6;
    }
    QElapsedTimer clock;
    qint64 lastCell = 0;
    qint64 cells = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 100000, runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("search-bench.db"));
    if (!makeDatabase(path, rows)) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(path));
        return 1;
    }
    data::setEmbeddedDialectFactory([] { return std::make_unique<PassThrough>(); });
    data::Connection connection;
    connection.setParam(data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
    connection.open();

    search::SearchDialog dialog(&connection);
    PaintWatch watch(dialog);
    // The controls a user works, by their names.
    auto *searchBox = dialog.findChild<QLineEdit *>(QStringLiteral("searchBox"));
    auto *grid = dialog.findChild<widgets::DataGrid *>(QStringLiteral("grid"));
    auto *tickAllButton = dialog.findChild<QToolButton *>(QStringLiteral("tickAllButton"));
    auto *cancelButton = dialog.findChild<QToolButton *>(QStringLiteral("cancelButton"));
    const QStringList base = {QStringLiteral("SELECT T.*  FROM ("), kLookup, QStringLiteral(") T "),
        QStringLiteral("/* Clausula WHERE */"), QStringLiteral("/* Clausula ORDER BY */")};
    QStringList opening = base;
    opening.insert(4, QStringLiteral(R"(WHERE Upper("Nome") LIKE :VALOR_PESQUISA)"));
    opening.append(QStringLiteral("AND ATIVO = 1"));
    const QString typed = QStringLiteral("5");

    std::vector<double> openMs, peerOpenMs, searchMs, searchPaintMs, peerSearchMs, tickMs, sortMs;
    int openRows = 0, foundRows = 0, peerRows = 0;
    for (int run = 0; run < runs; ++run) {
        int baseRows = 0, openingRows = 0;
        peerOpenMs.push_back(peerLoad(connection, base, {}, &baseRows)
            + peerLoad(connection, opening, QStringLiteral("%%"), &openingRows));
        peerSearchMs.push_back(peerLoad(connection, opening, QLatin1Char('%') + typed + QLatin1Char('%'), &peerRows));

        dialog.parameters.sql = kLookup;
        dialog.parameters.multiSelection = true;
        searchBox->clear();
        QTimer::singleShot(0, &dialog, [&] {
            if (!QTest::qWaitForWindowExposed(&dialog))
                std::fprintf(stderr, "the dialog was not exposed\n");
            openRows = dialog.rows.recordCount();
            for (int s = 0; s < 2; ++s) { // two searches per opening: the text, then back to every row
                const QString text = s == 0 ? typed : QString();
                searchBox->selectAll();
                QTest::keyClick(searchBox, Qt::Key_Delete);
                if (!text.isEmpty())
                    QTest::keyClicks(searchBox, text);
                const qint64 enter = watch.clock.nsecsElapsed();
                QTest::keyClick(searchBox, Qt::Key_Return);
                const qint64 loaded = watch.clock.nsecsElapsed();
                const double painted = watch.waitForPaintAfter(loaded);
                if (s == 0) {
                    searchMs.push_back(double(loaded - enter) / 1e6);
                    searchPaintMs.push_back(double(loaded - enter) / 1e6 + painted);
                    foundRows = dialog.rows.recordCount();
                    QElapsedTimer t;
                    t.start();
                    QTest::mouseClick(tickAllButton, Qt::LeftButton);
                    tickMs.push_back(double(t.nsecsElapsed()) / 1e6);
                    QHeaderView *header = grid->horizontalHeader();
                    t.restart();
                    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
                    sortMs.push_back(double(t.nsecsElapsed()) / 1e6);
                    grid->clearSort();
                }
            }
            QTest::mouseClick(cancelButton, Qt::LeftButton);
        });
        const qint64 start = watch.clock.nsecsElapsed();
        const qint64 cellsBefore = watch.cells;
        watch.lastCell = 0;
        // The first paint pass after chooseKeys started ends the opening figure.
        qint64 firstPaintEnd = -1;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (firstPaintEnd < 0 && watch.cells > cellsBefore)
                firstPaintEnd = watch.lastCell;
        });
        probe.start();
        dialog.chooseKeys();
        probe.stop();
        openMs.push_back(double(firstPaintEnd - start) / 1e6);
    }

    const double open = median(openMs), peerOpen = median(peerOpenMs);
    const double search = median(searchMs), painted = median(searchPaintMs), peerSearch = median(peerSearchMs);
    std::printf(
        "search dialog over %d rows, median of %d runs (peer: the data layer alone, same statements)\n", rows, runs);
    std::printf("  %-44s %9.1f ms   peer %9.1f ms   ratio %5.2f   (%d rows shown)\n", "Open to the first painted grid",
        open, peerOpen, open / peerOpen, openRows);
    std::printf("  %-44s %9.1f ms   peer %9.1f ms   ratio %5.2f   (%d rows found)\n",
        "one search, Enter to rows loaded", search, peerSearch, search / peerSearch, foundRows);
    std::printf("  %-44s %9.1f ms   peer %9.1f ms   ratio %5.2f\n", "one search, Enter to grid painted", painted,
        peerSearch, painted / peerSearch);
    std::printf("  %-44s %9.1f ms\n", "select all over the found rows", median(tickMs));
    std::printf("  %-44s %9.1f ms\n", "sort the found rows by a title click", median(sortMs));
    if (peerRows != foundRows)
        std::printf("  warning: the peer found %d rows\n", peerRows);
    return 0;
}

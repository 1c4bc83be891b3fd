// r11-bench-window [--rows N] [--runs R]
// Times the report window as a user meets it, on a plant database of one
// line and one day of N carcasses declassified for pH (600 unless told):
//  1. the export call (modeless, as the host makes it after DBSyncXE) until
//     the report window has painted itself;
//  2. a click on Visualiza until the preview has painted its first page
//     (the rows fetched, the legend written and read, the pages generated).
// Prints the median, minimum and maximum of R runs of each, in milliseconds.
#include "demo/demodata.h"
#include "frame/plugin.h"
#include "frame/reportexport.h"
#include "plantdb/plantfile.h"
#include "plantdb/sqlitestatement.h"
#include "preview/reportviewer.h"
#include "widgets/dateedit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace r11;

namespace {

const QString kPassword = QStringLiteral("bench");
const QString kRolePassword = QStringLiteral("bench-role");

void makePlantFile(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    plantdb::sqliteExec(db, QStringLiteral("PRAGMA journal_mode = OFF"));
    plantdb::PlantFile::createSchema(db, kRolePassword);
    demo::DemoOptions options;
    options.carcasses = rows;
    options.days = 1;
    options.lines = 1;
    options.phRate = 1;
    demo::DemoData::generate(db, options);
    plantdb::PlantFile::addUser(db, QStringLiteral("demo"), kPassword, {1, 2, 3, 4});
    plantdb::PlantFile::createIndexes(db);
    sqlite3_close(db);
}

// Marks when a watched widget first paints after arm().
class PaintWatch : public QObject {
public:
    std::function<bool(QObject *)> accepts;
    QElapsedTimer clock;
    qint64 paintedAt = -1;
    std::function<void()> onPainted;

    void arm()
    {
        paintedAt = -1;
        clock.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedAt < 0 && clock.isValid() && accepts && accepts(watched)) {
            paintedAt = clock.nsecsElapsed();
            if (onPainted)
                QMetaObject::invokeMethod(this, onPainted, Qt::QueuedConnection);
        }
        return false;
    }
};

QAbstractButton *buttonNamed(QWidget *window, const QString &caption)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().remove(QLatin1Char('&')) == caption)
            return b;
    return nullptr;
}

struct Figures {
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(double(ns) / 1e6); }
    void print(const char *what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf(
            "  %-48s mediana %8.1f ms   (mín. %.1f, máx. %.1f)\n", what, ms[ms.size() / 2], ms.front(), ms.back());
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 600;
    int runs = 5;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--rows"))
            rows = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.db"));
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
    makePlantFile(path, rows);

    frame::onLoad();
    const QByteArray parameters
        = QStringLiteral("SERVER NAME=sqlite:%1\r\nUSER NAME=demo\r\nPASSWORD=%2\r\nDEFAULT COMPANY=1\r\n")
              .arg(path, kPassword)
              .toLocal8Bit();
    frame::DBSyncXE(parameters.constData());

    PaintWatch watch;
    app.installEventFilter(&watch);
    Figures exportFigures, previewFigures;
    for (int run = 0; run < runs; ++run) {
        // 1. The export call to the report window painted.
        QPointer<QDialog> window;
        watch.accepts = [&window](QObject *o) { return window && o == window.data(); };
        watch.onPainted = {};
        watch.arm();
        frame::Ex_F_RCarcacasDesclassificadasPHV6(false);
        window = frame::lastReportWindow;
        if (!window || !QTest::qWaitFor([&] { return watch.paintedAt >= 0; }, 10000)) {
            std::fprintf(stderr, "a janela do relatório não foi pintada\n");
            return 1;
        }
        exportFigures.add(watch.paintedAt);

        // 2. Visualiza to the preview's first page painted; the preview is then closed.
        if (auto *date = window->findChild<widgets::DateEdit *>())
            date->setDate(demo::DemoOptions().firstDay);
        QAbstractButton *visualiza = buttonNamed(window, QStringLiteral("Visualiza"));
        if (!visualiza) {
            std::fprintf(stderr, "o botão Visualiza não foi encontrado\n");
            return 1;
        }
        QPointer<QWidget> preview;
        watch.accepts = [&preview](QObject *o) {
            auto *viewer = o->parent() ? qobject_cast<preview::ReportViewer *>(o->parent()) : nullptr;
            if (!viewer || viewer->currentPageNumber() < 1)
                return false;
            preview = viewer->window();
            return true;
        };
        watch.onPainted = [&preview] {
            if (preview)
                preview->close();
        };
        watch.arm();
        QTest::mouseClick(visualiza, Qt::LeftButton); // returns when the modal preview closes
        if (watch.paintedAt < 0) {
            std::fprintf(stderr, "a primeira página não foi pintada\n");
            return 1;
        }
        previewFigures.add(watch.paintedAt);
        delete window.data();
    }
    std::printf("Janela do relatório, %d carcaças em um dia, %d execuções:\n", rows, runs);
    exportFigures.print("chamada da exportação até a janela pintada");
    previewFigures.print("Visualiza até a primeira página pintada");
    frame::LibExit();
    frame::onUnload();
    return 0;
}

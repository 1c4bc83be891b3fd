// r11-bench-query PATH [--line N] [--date dd/mm/yyyy] [--runs R]
// Times the report query of one line and day through the data layer (into an
// in-memory dataset) and the same rewritten text in the sqlite3 tool, in one run.
#include "base/errors.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "plantdb/plantdialect.h"
#include "reports/r11statements.h"
#include "session/sessionmodule.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace {

// Takes the vector by value, so sorting leaves the caller's samples in run order. An even count
// yields the upper middle: for four runs, index 2, the third smallest. The vector must not be
// empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds that the sqlite3 tool reports for the statement itself (".timer on").
double cliSeconds(const QString &path, const QString &script)
{
    QProcess cli;
    // With -bail the tool stops at the first failing statement and exits non-zero, which the exit
    // code check below relies on.
    cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path});
    if (!cli.waitForStarted())
        throw r11::Error(QStringLiteral("sqlite3 não pôde ser iniciado."));
    cli.write(script.toUtf8());
    // End of input is what makes the tool quit; without it the unlimited wait below would never
    // return.
    cli.closeWriteChannel();
    cli.waitForFinished(-1);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // Both streams are searched, and the first timing found wins, so the script must leave the
    // timer on for the report statement alone.
    const auto m = QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)")).match(out + err);
    if (cli.exitCode() != 0 || !m.hasMatch())
        throw r11::Error(QStringLiteral("sqlite3 falhou: %1").arg(err.trimmed()));
    return m.captured(1).toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString path;
    double line = 1;
    QDate date(2024, 3, 4);
    int runs = 3;
    for (int i = 0; i < args.size(); ++i) {
        // A --runs value below 1, or one that is not a number (toInt gives 0), becomes 1, so
        // median always gets at least one sample.
        if (args[i] == QLatin1String("--line") && i + 1 < args.size())
            line = args[++i].toDouble();
        else if (args[i] == QLatin1String("--date") && i + 1 < args.size())
            date = QDate::fromString(args[++i], QStringLiteral("dd/MM/yyyy"));
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            path = args[i];
    }
    try {
        r11::plantdb::install();
        r11::session::SessionModule sessionModule;
        r11::data::Connection &connection = sessionModule.connection;
        connection.setParam(r11::data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
        connection.setParam(r11::data::Connection::kUserName, qEnvironmentVariable("R11_USER", QStringLiteral("demo")));
        connection.setParam(r11::data::Connection::kPassword, qEnvironmentVariable("R11_PASSWORD"));
        connection.open();

        // Built and bound once, outside the timed loop, so assembling the text does not count
        // towards the figures.
        r11::data::Statement query(connection);
        for (const QString &l : r11::reports::statements::reportRows())
            query.add(l);
        // These four values must match the .parameter lines of the script below, or the two sides
        // would time different queries.
        query.bind(QStringLiteral("ID_LINHA_PRODUCAO"), line);
        query.bind(QStringLiteral("DATA_ABATE"), date);
        query.bind(QStringLiteral("FILTRARLOTE"), 0);
        query.bind(QStringLiteral("FILTRARCAMARA"), 0);

        // The extension is loaded first because the rewritten text needs its routines, and
        // R11_RELEASE runs after the timer is off. The multi-argument arg() fills every marker in
        // one pass, so a percent sign inside the query text is not taken for a marker. The default
        // date is written as '2024-03-04 00:00:00'.
        const QString script = QStringLiteral(".load %1 sqlite3_r11plantdbcli_init\n"
                                              ".parameter set :ID_LINHA_PRODUCAO %2\n"
                                              ".parameter set :DATA_ABATE '%3'\n"
                                              ".parameter set :FILTRARLOTE 0\n"
                                              ".parameter set :FILTRARCAMARA 0\n"
                                              ".timer on\n"
                                              ".output /dev/null\n"
                                              "%4;\n"
                                              ".timer off\n"
                                              "SELECT R11_RELEASE();\n")
                                   .arg(QStringLiteral(R11_CLI_EXTENSION), QString::number(line),
                                       date.startOfDay().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                       connection.rewrite(query.text()));
        std::vector<double> ours, theirs;
        int rows = 0;
        // Each round times both sides back to back, so a change in machine load tends to affect
        // both.
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer timer;
            timer.start();
            r11::data::Dataset dataset;
            query.fill(dataset);
            // Nanoseconds become seconds, the unit the tool reports. The clock is read before the
            // row count and the tool's start, so neither is included.
            ours.push_back(double(timer.nsecsElapsed()) / 1e9);
            rows = dataset.recordCount();
            theirs.push_back(cliSeconds(path, script));
        }
        const double a = median(ours), b = median(theirs);
        printf("report query, line %s, %s: %d rows, median of %d runs\n", qPrintable(QString::number(line)),
            qPrintable(date.toString(QStringLiteral("dd/MM/yyyy"))), rows, runs);
        printf("data layer into an in-memory dataset: %8.3f s\n", a);
        printf("sqlite3 tool, same rewritten text:    %8.3f s\n", b);
        // For example, 0.30 s against 0.20 s prints 1.50x. The target is only printed: missing it
        // does not change the exit code.
        printf("ratio: %.2fx (target under 1.5x)\n", a / b);
    } catch (const r11::Error &e) {
        fprintf(stderr, "r11-bench-query: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

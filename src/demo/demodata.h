#pragma once
// Realistic demo data for a plant database, the same for the same options.
// Carcasses are spread evenly over `lines` production lines and `days`
// slaughter days; a share `phRate` of them is declassified for pH. Each
// line and day also gets a few odd carcasses that the report must leave out
// (no typification, a farm whose CEP is unknown), on top of `carcasses`.
#include <QDate>
#include <QList>
#include <QString>
#include <sqlite3.h>

namespace r11::demo {

struct DemoOptions {
    int carcasses = 3000;
    int days = 5;
    int lines = 3;
    double phRate = 0.1;
    quint64 seed = 1;
    QDate firstDay = QDate(2024, 3, 4);

    // The first and last dates the data holds: a lot's order up to
    // kOrderDaysBefore days before its slaughter day, chamber openings the day after.
    static constexpr int kOrderDaysBefore = 10;
    QDate firstDate() const { return firstDay.addDays(-kOrderDaysBefore); }
    QDate lastDate() const { return firstDay.addDays(days); }
};

struct DemoSummary {
    int companies = 0;
    int lines = 0;
    int lots = 0;
    int carcasses = 0; // including the odd ones
    int declassified = 0; // carcasses with a pH anomaly that the report lists
    QList<int> reportLines; // the lines that carry carcasses
};

class DemoData {
public:
    // Fills an empty plant database (schema already there) in one transaction.
    static DemoSummary generate(sqlite3 *db, const DemoOptions &options);
    // Throws r11::Error before anything is written when the options are out
    // of range or would make a value its column cannot hold (a day's
    // carcasses on one line numbered past the slaughter sequence's digits).
    static void checkOptions(const DemoOptions &options);

    // Reference data used by the generator (companies, lines, chambers, ...).
    static void writeReference(sqlite3 *db, int reportLines);
    // A Windows bitmap of a company logo, optionally behind the 8-byte header.
    static QByteArray logo(int company, bool withHeader);
};

} // namespace r11::demo

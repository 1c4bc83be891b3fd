#pragma once
// The command line of r11-report, checked before anything connects: a bad
// line id, date, lot or chamber never costs a password prompt or a database
// round trip.
#include <QDate>
#include <QString>
#include <QStringList>

namespace r11::tools {

struct ReportOptions {
    QString server;         // "sqlite:<path>" or a production connect identifier
    QString user;
    double line = 0;        // ID_LINHA_PRODUCAO
    QDate date;             // the slaughter day
    QStringList lots;       // as typed, one entry per comma-separated piece
    QStringList chambers;
    QString company;        // "DEFAULT COMPANY"; empty when not given
    QString csvPath;        // "-" for standard output; empty when not asked
    QString pdfPath;        // the report's pages; empty when not asked
};

// Parses arguments (without the program name). Throws r11::Error with a
// one-line message on anything wrong; usage() is the help text.
ReportOptions parseReportOptions(const QStringList &arguments);
QString reportUsage();

} // namespace r11::tools

#pragma once
// The command line of r11-report, checked before anything connects: a bad
// line id, date, lot or chamber never costs a password prompt or a database
// round trip.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace r11::tools {

struct ReportOptions {
    QString server; // "sqlite:<path>" or a production connect identifier
    QString user;
    double line = 0; // ID_LINHA_PRODUCAO
    QDate date; // the slaughter day
    QStringList lots; // as typed, one entry per comma-separated piece
    QStringList chambers;
    QString company; // "DEFAULT COMPANY"; empty when not given
    QByteArray csvPath; // as given: a file name is bytes; "-" for standard output; empty when not asked
    QByteArray pdfPath; // the report's pages, the same way
    QByteArray rafPath; // the report's pages as an archive, the same way
    QByteArray xlsxPath; // the rows as a spreadsheet, the same way
    QByteArray openRafPath; // an archive to turn into the PDF instead of a run; empty when not asked
};

// Parses arguments (without the program name). Throws r11::Error with a
// one-line message on anything wrong, a repeated option among them;
// reportUsage() is the help text.
ReportOptions parseReportOptions(const QList<QByteArray> &arguments);
QString reportUsage();

} // namespace r11::tools

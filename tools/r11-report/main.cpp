// r11-report: the declassified-carcass pH report without a display, from
// command-line parameters to its rows as CSV and/or its pages as PDF. Any
// failure prints one line on standard error, exits non-zero and leaves no
// output file behind.
#include "base/errors.h"
#include "base/formatsettings.h"
#include "options.h"
#include "password.h"
#include "pdfoutput.h"
#include "programversion.h"
#include "plantdb/plantdialect.h"
#include "reportrun.h"
#include "reports/csvexport.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

void fail(const QString &message)
{
    std::fprintf(stderr, "r11-report: %s\n", qPrintable(message.simplified()));
}

// A file appears only whole: written beside its place and renamed on success.
void writeOutput(const QString &path, const QByteArray &bytes)
{
    if (path == QLatin1String("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
            throw r11::Error(QStringLiteral("não foi possível escrever na saída padrão"));
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw r11::Error(QStringLiteral("não foi possível criar %1: %2").arg(path, file.errorString()));
    file.write(bytes);
    if (!file.commit())
        throw r11::Error(QStringLiteral("não foi possível gravar %1: %2").arg(path, file.errorString()));
}

// Pages need fonts and a paint engine; a tool that only writes files never
// needs a screen, so it draws off-screen unless told otherwise.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, bool pages)
{
    if (!pages)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    if (const int code = r11::tools::answerVersion(argc, argv, "r11-report"); code >= 0)
        return code;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(qPrintable(r11::tools::reportUsage()), stdout);
        return 0;
    }
    r11::tools::ReportOptions options;
    try {
        options = r11::tools::parseReportOptions(arguments);
    } catch (const r11::Error &e) {
        fail(e.message() + QStringLiteral(" (--help mostra o uso)"));
        return 2;
    }

    const auto app = makeApplication(argc, argv, !options.pdfPath.isEmpty());
    r11::plantdb::install();
    r11::initFormatSettings();
    try {
        r11::tools::ReportRun run(options, r11::tools::readPassword(options.user));
        run.run();

        // Every output is made in full before any is put in place.
        std::optional<QByteArray> csv;
        if (!options.csvPath.isEmpty())
            csv = r11::reports::toCsv(run.data().reportRows);
        std::optional<r11::tools::PdfOutput> pdf;
        if (!options.pdfPath.isEmpty()) {
            pdf.emplace(run, options.pdfPath);
            pdf->generate();
        }
        if (csv)
            writeOutput(options.csvPath, *csv);
        if (pdf)
            pdf->commit();
    } catch (const r11::Error &e) {
        fail(e.message());
        return 1;
    } catch (const std::exception &e) {
        fail(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return 0;
}

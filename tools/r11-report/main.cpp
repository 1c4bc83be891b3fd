// r11-report: the declassified-carcass pH report without a display, from
// command-line parameters to its rows as CSV and/or as a spreadsheet and/or its
// pages as PDF and as a report archive; or a report archive back into its PDF. Any
// failure prints one line on standard error, exits non-zero and leaves every
// output as it was (see common/outputfiles.h).
#include "archive/archivereader.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "common/arguments.h"
#include "common/outputfiles.h"
#include "common/processguard.h"
#include "common/qtmessages.h"
#include "common/visibletext.h"
#include "frame/platformprobe.h"
#include "headlessreport.h"
#include "options.h"
#include "pageoutputs.h"
#include "password.h"
#include "plantdb/plantdialect.h"
#include "plantserver/serverdialect.h"
#include "programversion.h"
#include "rowoutputs.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <malloc.h>
#include <memory>

namespace {

void fail(const QString &message)
{
    r11::tools::printFailure("r11-report", message);
}

// Pages need fonts and a paint engine; a tool that only writes files never
// needs a screen, so it draws off-screen unless told otherwise. A platform
// named that cannot start here (xcb in a cron job without a display, a
// misspelt name) would end the process in Qt: off-screen then too.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, bool pages)
{
    if (!pages)
        return std::make_unique<QCoreApplication>(argc, argv);
    const QString named
        = qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? r11::frame::choosePlatform(true).platform : QString();
    qputenv("QT_QPA_PLATFORM", named.isEmpty() ? QByteArray("offscreen") : named.toLocal8Bit());
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Qt's PDF writer builds each page in a buffer that outgrows glibc's mmap
// threshold, and the heap's top is trimmed and grown again page after page:
// a third of a large run went to page faults. Large blocks stay on the heap
// and the heap keeps its top (a few MiB more at the peak).
void keepHeapPages()
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
}

} // namespace

int main(int argc, char **argv)
{
    keepHeapPages();
    r11::tools::guardProcess();
    r11::tools::keepOnlyOwnMessages();
    if (const int code = r11::tools::answerVersion(argc, argv, "r11-report"); code >= 0)
        return code;
    const QList<QByteArray> arguments = r11::tools::rawArguments(argc, argv);
    try {
        if (arguments.contains("--help") || arguments.contains("-h")) {
            r11::tools::writeStandardOutput(r11::tools::reportUsage().toUtf8());
            return 0;
        }
    } catch (const r11::Error &e) {
        fail(e.message());
        return 1;
    }

    // Every output is checked before anything connects: a folder given as a
    // file or one file given twice never costs a password prompt.
    r11::tools::ReportOptions options;
    r11::tools::OutputFiles outputs;
    int csv = -1;
    int pdf = -1;
    int raf = -1;
    int xlsx = -1;
    try {
        options = r11::tools::parseReportOptions(arguments);
        if (!options.csvPath.isEmpty())
            csv = outputs.add(QStringLiteral("--csv"), options.csvPath);
        if (!options.pdfPath.isEmpty())
            pdf = outputs.add(QStringLiteral("--pdf"), options.pdfPath);
        if (!options.rafPath.isEmpty())
            raf = outputs.add(QStringLiteral("--raf"), options.rafPath);
        if (!options.xlsxPath.isEmpty())
            xlsx = outputs.add(QStringLiteral("--xlsx"), options.xlsxPath);
    } catch (const r11::Error &e) {
        return r11::tools::refuseCommandLine("r11-report", e.message());
    }

    const auto app = makeApplication(argc, argv, pdf >= 0 || raf >= 0);
    const auto target = [&outputs](int output) {
        return output < 0 ? r11::tools::PageTarget {}
                          : r11::tools::PageTarget {&outputs.device(output), outputs.shownName(output)};
    };
    if (!options.openRafPath.isEmpty()) {
        // An archive needs neither the database nor a password.
        try {
            const QString name = r11::tools::visibleName(options.openRafPath);
            const std::unique_ptr<QFile> archive = r11::archive::openArchiveFile(options.openRafPath, name);
            outputs.prepare();
            r11::tools::writeArchivePdf(*archive, name, target(pdf));
            outputs.commit();
        } catch (const r11::Error &e) {
            fail(outputs.writeFailure().value_or(e.message()));
            return 1;
        }
        return 0;
    }
    r11::plantdb::install();
    r11::plantdb::limitToolDatabaseMemory();
    r11::plantserver::install();
    r11::initFormatSettings();
    try {
        outputs.prepare();
        r11::tools::HeadlessReport report(options, r11::tools::readPassword(options.user));
        const r11::tools::RowOutputs rows {outputs, csv, xlsx};
        if (pdf < 0 && raf < 0) {
            // The rows alone pass straight from the query into their files.
            r11::tools::streamRows(report, options, rows);
        } else {
            report.open();
            r11::tools::writeRunRows(report, options, rows);
            r11::tools::writeReportPages(report.run(), target(pdf), target(raf));
        }
        if (csv >= 0)
            outputs.device(csv).check();
        outputs.commit();
    } catch (const r11::Error &e) {
        // A writer stopped by a failed write says so in its own words; the
        // output's message names the option, the file and the reason.
        fail(outputs.writeFailure().value_or(e.message()));
        return 1;
    } catch (const std::exception &e) {
        fail(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return 0;
}

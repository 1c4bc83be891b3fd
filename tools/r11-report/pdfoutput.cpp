#include "pdfoutput.h"

#include "banding/output.h"
#include "base/errors.h"
#include "progressbar.h"
#include "reportrun.h"
#include "reports/r11layout.h"
#include "session/routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <sys/stat.h>

namespace r11::tools {

PdfOutput::PdfOutput(ReportRun &run, const QString &path) : run_(run), path_(path) {}

PdfOutput::~PdfOutput()
{
    if (!temporary_.isEmpty())
        QFile::remove(temporary_);
}

void PdfOutput::generate()
{
    // A hidden name in the target's folder, so that the final rename stays on one file system.
    const QFileInfo target(path_);
    QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw Error(QStringLiteral("não foi possível criar um arquivo em %1: %2")
                        .arg(target.absolutePath(), reserve.errorString()));
    temporary_ = reserve.fileName();
    reserve.close();

    reports::R11Data &data = run_.data();
    reports::R11Layout layout(data.reportRows, data.legend);
    ProgressBar progress(data.reportRows.recordCount());
    progress.setPhase(QStringLiteral("páginas"));
    const QMetaObject::Connection watch = QObject::connect(
        &data.reportRows, &data::Dataset::currentChanged, [&progress](int row) { progress.update(row); });

    layout.loadCompanyLogo = [this] {
        const std::optional<QImage> logo = session::loadCompanyLogo(run_.connection());
        return logo ? *logo : QImage();
    };
    layout.printsEmissionDate = [this] { return run_.printsEmissionDate(); };
    layout.writeLegendCodes = [&data, &progress] {
        progress.setPhase(QStringLiteral("legenda"));
        data.writeLegendCodes();
        data.reopenLegend();
    };
    layout.lotListLabel().caption = run_.lotListText().listText;
    layout.chamberListLabel().caption = run_.chamberListText().listText;
    layout.report.deviceType = QStringLiteral("Printer");

    try {
        banding::writePdf(layout.report, temporary_);
    } catch (...) {
        QObject::disconnect(watch);
        throw;
    }
    QObject::disconnect(watch);
    progress.complete();
}

void PdfOutput::commit()
{
    // The hidden file was made private; the report gets the mode a new file would
    // have, or keeps the mode of the report it replaces.
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(path_).constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temporary_).constData(), mode);
    // rename() replaces an existing file in one step: a reader sees the old report or the new one.
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(path_).constData()) != 0)
        throw Error(QStringLiteral("não foi possível gravar %1").arg(path_));
    temporary_.clear();
}

} // namespace r11::tools

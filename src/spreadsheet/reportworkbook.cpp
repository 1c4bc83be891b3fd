/*
 * Turns a report run into a workbook file without ever showing a half-written one under the target
 * name. saveReportWorkbook writes to a temporary file, gives it the right permissions, syncs it
 * and renames it over the target. The sheet name and the filter list are built from the run and
 * its request just before they are written.
 */
#include "reportworkbook.h"

#include "base/errors.h"
#include "base/systemerror.h"
#include "data/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace r11::spreadsheet {

namespace {

QString lineText(const reports::ReportRun &run, double lineId)
{
    const data::Dataset &lines = run.data.lineRows;
    const QString id = reports::sqlDecimal(lineId);
    // Nothing is searched here: a closed dataset, one at its end or one standing on another line
    // gives the bare number.
    if (lines.isOpen() && !lines.eof() && lines.value(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble() == lineId)
        return id + QStringLiteral(" - ") + lines.value(QStringLiteral("DESCRICAO")).toString();
    return id;
}

} // namespace

QString reportSheetName(double lineId, const QDate &day)
{
    return sheetNameFrom(
        QStringLiteral("Linha %1 - %2").arg(reports::sqlDecimal(lineId), day.toString(QStringLiteral("dd-MM-yyyy"))));
}

QList<WorkbookFilter> reportFilters(const reports::ReportRun &run, const reports::ReportRequest &request,
    const QString &user, const QDateTime &emission)
{
    // The day and the emission stay date values, not text, so that writeFilters makes real date
    // cells of them.
    return {
        {QStringLiteral("Linha de produção"), lineText(run, request.lineId)},
        {QStringLiteral("Data de abate"), request.slaughterDate},
        {QStringLiteral("Lotes"), run.lotFilter().listText},
        {QStringLiteral("Câmaras"), run.chamberFilter().listText},
        {QStringLiteral("Usuário"), user},
        {QStringLiteral("Emissão"), emission},
    };
}

void saveReportWorkbook(
    const reports::ReportRun &run, const reports::ReportRequest &request, const QString &user, const QString &fileName)
{
    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();
    // The temporary file sits in the target's own folder because a rename replaces a file in one
    // step only within one file system.
    QTemporaryFile temporary(QDir(folder).filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX")));
    if (!temporary.open())
        throw Error(
            QStringLiteral("Não foi possível criar a planilha \"%1\": %2").arg(fileName, temporary.errorString()));
    WorkbookRequest r;
    r.sheetName = reportSheetName(request.lineId, request.slaughterDate);
    r.fileName = QFile::encodeName(temporary.fileName());
    r.scratchFolder = QFile::encodeName(folder);
    try {
        WorkbookWriter writer(std::move(r));
        writeRows(run.data.reportRows, writer);
        writer.finish(reportFilters(run, request, user, QDateTime::currentDateTime()));
    } catch (const Error &e) {
        // The writer knows only the temporary name, so the name the user chose is added here.
        throw Error(QStringLiteral("\"%1\": %2").arg(fileName, e.message()));
    }
    // A file replaced keeps its permissions; a new one gets those a new file gets.
    struct stat existing {};
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    mode_t mode = 0;
    if (::stat(targetName.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. With 022, 0666
        // becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(temporary.handle(), mode);
    // The sync comes before the rename, so that the target name is not given to contents still
    // unwritten. On failure the temporary file is removed by its destructor.
    if (::fsync(temporary.handle()) != 0
        || ::rename(QFile::encodeName(temporary.fileName()).constData(), targetName.constData()) != 0)
        throw Error(QStringLiteral("Não foi possível gravar a planilha \"%1\": %2").arg(fileName, systemReason(errno)));
    temporary.setAutoRemove(false);
}

} // namespace r11::spreadsheet

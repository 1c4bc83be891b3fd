/*
 * Reads an archived report under a wait cursor, passes its page count to an optional callback and
 * then shows it in a preview window.
 */
#include "archivepreview.h"

#include "archive/archivedreport.h"
#include "archive/archivereader.h"
#include "tcf_preview7.h"
#include "widgets/waitcursor.h"

#include <optional>

namespace r11::forms {

void previewArchive(const QString &fileName, QWidget *parent, const std::function<void(int)> &ready)
{
    // Declared outside the inner block so the report outlives the wait cursor.
    std::optional<archive::ArchivedReport> report;
    {
        ui::WaitCursor wait;
        report.emplace(archive::readArchive(fileName));
    }
    if (ready)
        ready(int(report->pages().size()));
    TCF_Preview7 window(parent);
    window.Execute(*report);
}

} // namespace r11::forms

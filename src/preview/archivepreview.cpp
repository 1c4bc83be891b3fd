/*
 * Reads an archive under a wait cursor, passes its page count to the callback, then shows it
 * modally.
 */
#include "archivepreview.h"

#include "archive/archivedreport.h"
#include "archive/archivereader.h"
#include "previewwindow.h"
#include "widgets/waitcursor.h"

#include <optional>

namespace r11::preview {

void previewArchive(const QString &fileName, QWidget *parent, const std::function<void(int)> &ready)
{
    // Declared outside the block so that the report outlives the cursor and the window's use of
    // it.
    std::optional<archive::ArchivedReport> report;
    {
        widgets::WaitCursor wait;
        report.emplace(archive::readArchive(fileName));
    }
    if (ready)
        ready(int(report->pages().size()));
    PreviewWindow window(parent);
    window.showReport(*report);
}

} // namespace r11::preview

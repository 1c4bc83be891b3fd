#include "archivepreview.h"

#include "archive/archivedreport.h"
#include "archive/archivereader.h"
#include "previewwindow.h"
#include "widgets/waitcursor.h"

#include <optional>

namespace r11::forms {

void previewArchive(const QString &fileName, QWidget *parent, const std::function<void(int)> &ready)
{
    std::optional<archive::ArchivedReport> report;
    {
        ui::WaitCursor wait;
        report.emplace(archive::readArchive(fileName));
    }
    if (ready)
        ready(int(report->pages().size()));
    PreviewWindow window(parent);
    window.showReport(*report);
}

} // namespace r11::forms

#pragma once
// Shows a report archive in the preview window, with no database: the pages
// are the archive's, so paging, zoom and printing work as on a fresh run and
// "generating" them again changes nothing.
#include <QString>
#include <functional>

class QWidget;

namespace r11::preview {

// Reads the archive, then shows it modally until the window is closed.
// Throws r11::archive::ArchiveError (an r11::Error) when the file is refused;
// no window opens then. `ready`, when given, is told the page count once the
// archive is read, before the window opens.
void previewArchive(
    const QString &fileName, QWidget *parent = nullptr, const std::function<void(int pageCount)> &ready = {});

} // namespace r11::preview

#pragma once
// Writes a report's pages into an archive (see format.h) as they are
// generated: each font and picture once, then page after page, so that a run
// of any length never holds more than one page.
#include "banding/page.h"
#include "format.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <vector>

class QIODevice;

namespace r11::archive {

class ArchiveWriter {
public:
    // The device is the caller's, open for writing; title is the report's
    // print job name. Writes the file header and the document chunk.
    ArchiveWriter(QIODevice &device, const QString &title, const Limits &limits = {});
    ArchiveWriter(const ArchiveWriter &) = delete;
    ArchiveWriter &operator=(const ArchiveWriter &) = delete;

    // Throws r11::Error when the page is beyond what a reader takes or the
    // device refuses the bytes.
    void add(const banding::Page &page);
    // Writes the end chunk; an archive without it reads as truncated.
    void finish();

    int pageCount() const { return pages_; }

private:
    void write(Tag tag, const QByteArray &body);
    quint16 fontIndex(const banding::FontSpec &font);
    quint32 imageIndex(const QImage &image);

    QIODevice &device_;
    Limits limits_;
    qint64 totalBytes_ = 0;
    int pages_ = 0;
    qint64 items_ = 0;
    qint64 textUnits_ = 0; // of the pages written and the one being written
    std::vector<banding::FontSpec> fonts_;
    int lastFont_ = -1;
    std::vector<QImage> images_;
    QHash<qint64, quint32> imageByKey_;
    qint64 imagePixels_ = 0;
    bool finished_ = false;
};

// Writes already generated pages to fileName whole or not at all: a temporary
// file beside it is renamed into place only when everything is written.
// Throws r11::Error.
void writeArchive(const std::vector<banding::Page> &pages, const QString &title, const QString &fileName);

} // namespace r11::archive

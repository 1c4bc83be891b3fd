#pragma once
// Reads an archive back into the pages it was written from. The file may be
// anything (damaged, cut short, made to harm): every size is checked against
// the reader's limits before anything is allocated, every chunk against its
// checksum, and every number against the page before it is kept. A refusal is
// an ArchiveError whose message tells the user why, in a sentence.
#include "banding/page.h"
#include "base/errors.h"
#include "format.h"

#include <QFile>
#include <QString>
#include <memory>
#include <vector>

namespace r11::archive {

struct Archive {
    QString title; // the print job name of the run
    std::vector<banding::Page> pages;
};

class ArchiveError : public Error {
public:
    ArchiveError(Refusal refusal, const QString &message) : Error(message), refusal_(refusal) {}
    Refusal refusal() const { return refusal_; }

private:
    Refusal refusal_;
};

// The archive named path (its bytes, as the system names it) open for
// reading; shownName is how messages call it. Refused (Refusal::Unreadable)
// when it is missing, unreadable or no regular file: a FIFO without a writer
// is refused at once, never waited on.
std::unique_ptr<QFile> openArchiveFile(const QByteArray &path, const QString &shownName);

// Reads from the device's current position; name is how messages call it.
Archive readArchive(QIODevice &device, const QString &name, const Limits &limits = {});
Archive readArchive(const QString &fileName, const Limits &limits = {});

} // namespace r11::archive

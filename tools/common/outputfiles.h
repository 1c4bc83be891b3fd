#pragma once
// The files a tool writes, declared on its command line.
//
// What a name stands for decides how it is written:
// - a regular file, new or existing, is written whole into a temporary file
//   of its own folder (a unique name, made private) and renamed over the name
//   at the end, so that a reader sees the old content or the new, never half;
//   the new file keeps the mode (and, where allowed, the owner) of the one it
//   replaces, a file new to the folder gets the mode the tool asks for;
// - a symbolic link is followed, and what it leads to is treated as above:
//   the link stays a link;
// - a device, a FIFO or "-" (standard output) is a stream: it gets the bytes
//   written into it and is never replaced;
// - a folder is refused.
//
// Several outputs of one run are all or nothing: every output is made in a
// temporary first (a stream's in a private file under TMPDIR), and commit()
// puts them in place only when all of them are ready. The same file named
// twice, under whatever spelling or link, is refused. Every write, flush and
// sync is checked. A temporary that is not committed is removed, also when
// SIGINT, SIGTERM or SIGHUP ends the process (see processguard.h).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace r11::tools {

class OutputFiles {
public:
    // What an output does when its name already holds a regular file.
    enum class Existing { Replace, Refuse };

    // `newFileMode`: the permissions of a new file, less the umask; a file
    // replaced keeps its own.
    explicit OutputFiles(Existing existing = Existing::Replace, mode_t newFileMode = 0666);
    ~OutputFiles();
    OutputFiles(const OutputFiles &) = delete;
    OutputFiles &operator=(const OutputFiles &) = delete;

    // Declares an output by the bytes given ("-" is standard output) and
    // returns its index. Throws r11::Error, the option named, for a folder,
    // a folder that does not exist, a name already declared, or an existing
    // file when those are refused.
    int add(const QString &option, const QByteArray &name);

    // Creates every temporary. Throws r11::Error when a folder takes no file.
    void prepare();

    // Where an output's bytes go: open for writing on its temporary.
    QFile &device(int output);
    // The temporary's name, for a writer that opens files by name (SQLite).
    QByteArray temporaryName(int output) const;
    // The name as given, made visible (see visibletext.h), for messages.
    QString shownName(int output) const;
    bool isStream(int output) const;
    bool isStandardOutput(int output) const;

    // Checks and syncs every temporary, writes the streams, then renames the
    // files into place. Throws r11::Error; before the first rename nothing
    // outside the temporaries has changed.
    void commit();

private:
    struct Output;
    void finishTemporary(Output &o);
    void sendStream(Output &o);
    void rename(Output &o);
    void discard(Output &o);

    Existing existing_;
    mode_t newFileMode_;
    std::vector<std::unique_ptr<Output>> outputs_;
};

// Writes all bytes to standard output, checked. Throws r11::Error.
void writeStandardOutput(const QByteArray &bytes);

} // namespace r11::tools

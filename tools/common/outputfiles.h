#pragma once
// The files a tool writes, declared on its command line.
//
// What a name stands for decides how it is written:
// - a regular file, new or existing, is written whole into a temporary file
//   of its own folder (see temporaryfile.h: no name until it is complete
//   where the file system allows, else a hidden one) and put in its place at
//   the end, so that a reader sees the old content or the new, never half;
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
// twice, under whatever spelling or link, is refused. Every byte goes
// through one checked writer (outputdevice.h); a write that failed, a flush
// and a sync are all checked before anything is put in place, so a run that
// could not write everything fails and leaves every earlier file as it was.
// A temporary that is not committed is removed, also when a signal ends the
// process (see processguard.h).
#include "outputdevice.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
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

    // Where an output's bytes go: open for writing on its temporary. A write
    // that fails is kept by the device and fails commit().
    OutputDevice &device(int output);
    // Writes all the bytes into an output. Throws r11::Error.
    void write(int output, const QByteArray &bytes);
    // A name that opens the temporary, for a writer that opens files by name
    // (SQLite, libxlsxwriter): see TemporaryFile::openableName(). Such a
    // writer's failure is the output's through device(output).fail(errno).
    QByteArray temporaryName(int output) const;
    // The folder the temporary is in (the file's own, or TMPDIR for a
    // stream): where such a writer's scratch files belong.
    QByteArray temporaryFolder(int output) const;
    // The name as given, made visible (see visibletext.h), for messages.
    QString shownName(int output) const;
    bool isStream(int output) const;
    bool isStandardOutput(int output) const;

    // The message of the first output whose write failed, if one did: what a
    // writer that stopped on it (with its own words) was really stopped by.
    std::optional<QString> writeFailure() const;

    // Checks and syncs every temporary, writes the streams, then puts the
    // files in place. Throws r11::Error; before the first file is placed
    // nothing outside the temporaries has changed.
    void commit();

private:
    struct Output;
    void finishTemporary(Output &o);
    void sendStream(Output &o);
    void place(Output &o);
    void discard(Output &o);

    Existing existing_;
    mode_t newFileMode_;
    std::vector<std::unique_ptr<Output>> outputs_;
};

} // namespace r11::tools

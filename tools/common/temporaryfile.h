#pragma once
// The file an output is made in before it takes its place. Where the file
// system allows it, it has no name until it is complete (O_TMPFILE, then
// linkat() through /proc/self/fd): a process ended by any means, SIGKILL
// included, leaves nothing, and the kernel frees the space. Replacing a file
// takes a rename, so only then, complete, it gets a hidden name for that one
// step. Elsewhere it is a hidden file beside the target, ".<name>.XXXXXX",
// private, from the start. A handled signal removes a hidden name (see
// processguard.h).
#include <QByteArray>

namespace r11::tools {

class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile(); // removes it unless it took its place
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Makes the file in `folder`; `leaf` names the fallback's hidden file.
    // `placed`: it will be linked into the folder at the end (a stream's
    // temporary is only read back). Returns 0 or the errno of the failure.
    [[nodiscard]] int create(const QByteArray &folder, const QByteArray &leaf, bool placed);

    int descriptor() const { return fd_; }
    const QByteArray &folder() const { return folder_; }
    bool hasName() const { return !name_.isEmpty(); }
    // A name that opens this very file: its own, or /proc/self/fd/N for one
    // that has none (which must be opened as given, not resolved: it leads
    // to no path).
    QByteArray openableName() const;

    // Puts the complete file at `target` of the same folder, over a file
    // there when `replace`, otherwise failing with EEXIST. Returns 0 or the
    // errno of the failure; the temporary stays until the destructor then.
    [[nodiscard]] int placeAt(const QByteArray &target, bool replace);

private:
    [[nodiscard]] int giveHiddenName();
    // Takes a name just made as this file's, held for the signal handler.
    void keepName(const QByteArray &name);
    void forgetName();

    int fd_ = -1;
    QByteArray folder_;
    QByteArray leaf_;
    QByteArray name_; // empty: no name
    int slot_ = -1;
};

} // namespace r11::tools

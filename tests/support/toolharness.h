#pragma once
// Runs a built tool the way a user's shell would, with the file descriptors
// a hostile or clumsy set-up gives it (standard output closed or full,
// standard input endless), in a folder of its own, and tells what came of it:
// exit status, the two streams, the largest resident memory the process ever
// had, and every entry of the folder afterwards with its content.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <thread>

namespace r11::test {

// A bound on a tool's resident memory that any run of these tests keeps well
// inside: an input read without end (/dev/zero) passes it in a second or two.
#ifdef R11_SANITIZED
constexpr long kMemoryBoundKiB = 2048 * 1024;
#else
constexpr long kMemoryBoundKiB = 512 * 1024;
#endif

enum class Stdout { Pipe, Closed, Full };
enum class Stdin { Empty, Endless };

struct ToolRun {
    ToolRun(QByteArray program, QList<QByteArray> arguments, QStringList environment, QByteArray folder,
        Stdout out = Stdout::Pipe, Stdin in = Stdin::Empty)
        : program(std::move(program)), arguments(std::move(arguments)), environment(std::move(environment)),
          folder(std::move(folder)), out(out), in(in)
    {
    }

    QByteArray program;
    QList<QByteArray> arguments;
    QStringList environment; // "NAME=VALUE"; nothing else is passed on
    QByteArray folder; // the working folder
    Stdout out = Stdout::Pipe;
    Stdin in = Stdin::Empty;
    int hangGuardSeconds = 120; // only against a hang: the child is killed after it
    // The largest file the child may write (RLIMIT_FSIZE, what `ulimit -f`
    // sets), in bytes; negative: no limit of the test's own.
    qint64 fileSizeLimit = -1;
    // The child's file systems refuse temporaries without a name (O_TMPFILE),
    // as some do (a seccomp filter answers EOPNOTSUPP); see
    // canRefuseUnnamedTemporaries().
    bool refuseUnnamedTemporaries = false;
    // Called in the parent once the child runs (its process id given), e.g. to send a signal.
    std::function<void(int pid)> whileRunning;
};

struct Outcome {
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;
    bool hung = false;
    QByteArray out;
    QByteArray err;
    long peakRssKiB = 0;
};

Outcome run(const ToolRun &run);

// Whether run() can make the child's file systems refuse O_TMPFILE here.
bool canRefuseUnnamedTemporaries();
// Whether a file without a name can be made in `folder` (O_TMPFILE).
bool takesUnnamedTemporaries(const QString &folder);

// A file of `folder` that the process `pid` holds open and that has no name a
// listing shows: hidden (".name.XXXXXX") or none at all (O_TMPFILE).
struct InProgress {
    qint64 size = -1; // -1: none
    bool named = false;
};
InProgress temporaryInProgress(int pid, const QString &folder);

// A temporary folder removed whole, with the entries whose names are not
// UTF-8 (which QTemporaryDir cannot address).
class Folder {
public:
    ~Folder();
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// The caller's environment without the variables the tools read, plus
// `extra`, where a later "NAME=VALUE" replaces an earlier one of that name.
QStringList cleanEnvironment(const QStringList &extra = {});

// Each entry of the folder, hidden ones too, sorted: "name: what", where what
// is "pasta", "fifo", "-> target" for a link, "dispositivo", or for a file its
// mode and describeContent(). Bytes of a name beyond ASCII are written %HH.
QStringList snapshot(const QString &folder);

// What a content is, for listings: "banco" (an SQLite file), "pdf", "raf" (a report archive), "csv"
// (the report's rows: CR LF lines with a LOTE column), "vazio", or the text
// itself with line ends written \n.
QString describeContent(const QByteArray &content);

// A reader of a FIFO on a thread of its own: what a tool writes into the FIFO,
// or nothing when no tool opened it.
class FifoReader {
public:
    explicit FifoReader(const QByteArray &path);
    ~FifoReader();
    QByteArray finish(); // waits for the writer to close; unblocks the reader when none came

private:
    QByteArray path_;
    QByteArray got_;
    std::thread thread_;
    bool finished_ = false;
};

// The entries every row's folder starts with: a file and a file behind a link
// (both to be kept or replaced), a dangling link, a folder, a FIFO and a link
// to a device.
//   alvo.csv "alvo\n" 644, link.csv -> alvo.csv, old.csv "antigo\n" 640,
//   solto.csv -> novo-alvo.csv, pasta/, fifo, nulo -> /dev/null
void makeStandardEntries(const QString &folder);
QStringList standardEntries(); // as snapshot() lists them, with content "antigo" etc.

// `listing` with changes applied: "name: what" replaces or adds the entry of
// that name, "-name" removes it.
QStringList changed(QStringList listing, const QStringList &changes);

// /dev/null and /dev/full must stay the character devices they are. Returns
// what was found wrong, having made the device again when running as root
// (a tool that replaced one would otherwise break the machine for every test
// after it); empty when both are fine.
QString checkSystemDevices();

// What went wrong around a run besides its own answer: a system device
// replaced, the run never ending, or its peak memory past kMemoryBoundKiB.
// Empty when none did.
QString runProblem(const Outcome &outcome);

// Each text as UTF-8 bytes: the arguments of a run.
QList<QByteArray> bytes(const QStringList &list);

} // namespace r11::test

// Columns of the tests' tables.
Q_DECLARE_METATYPE(r11::test::Stdout)
Q_DECLARE_METATYPE(r11::test::Stdin)

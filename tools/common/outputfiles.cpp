#include "outputfiles.h"

#include "base/errors.h"
#include "base/systemerror.h"
#include "temporaryfile.h"
#include "visibletext.h"

#include <QDir>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace r11::tools {

namespace {

constexpr int kMaxLinks = 40; // as the kernel's own limit when it follows a path

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray leafOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QString quoted(const QString &shown)
{
    return QLatin1Char('\'') + shown + QLatin1Char('\'');
}

// Where a chain of symbolic links ends: the first name on it that is no link,
// existing or not. Nothing when a link cannot be read or the chain is too long.
std::optional<QByteArray> followLinks(QByteArray path)
{
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
        if (n < 0 || n == ssize_t(sizeof buffer))
            return std::nullopt;
        const QByteArray next(buffer, n);
        path = next.startsWith('/') ? next : folderOf(path) + '/' + next;
    }
    return std::nullopt;
}

} // namespace

struct OutputFiles::Output {
    enum Kind { NewFile, ExistingFile, Stream };

    QString option;
    QString name; // as given, made visible
    QString shown; // the same quoted, for messages: "'x'", "a saída padrão"
    QString into; // "em 'x'", "na saída padrão"
    Kind kind = NewFile;
    bool standardOutput = false;
    QByteArray target; // the file renamed over, or the stream opened
    struct stat replaced {}; // the existing file's mode and owner
    // Identity: the object itself, or for a new file its folder and name.
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray leaf;

    std::unique_ptr<TemporaryFile> temporary;
    std::unique_ptr<OutputDevice> writer;
    bool done = false;

    Error failure(const QString &why) const
    {
        return Error(option.isEmpty() ? why : option + QStringLiteral(": ") + why);
    }
};

OutputFiles::OutputFiles(Existing existing, mode_t newFileMode) : existing_(existing), newFileMode_(newFileMode) {}

OutputFiles::~OutputFiles()
{
    for (auto &o : outputs_)
        discard(*o);
}

int OutputFiles::add(const QString &option, const QByteArray &name)
{
    auto o = std::make_unique<Output>();
    o->option = option;
    o->name = name == "-" ? QStringLiteral("a saída padrão") : visibleName(name);
    o->shown = name == "-" ? o->name : quoted(o->name);
    o->into = name == "-" ? QStringLiteral("na saída padrão") : QStringLiteral("em ") + o->shown;
    const Output &out = *o;
    auto refuse = [&out](const QString &why) { return out.failure(why); };

    struct stat st {};
    if (name.isEmpty()) {
        throw refuse(QStringLiteral("informe um arquivo"));
    } else if (name == "-") {
        o->kind = Output::Stream;
        o->standardOutput = true;
        if (::fstat(STDOUT_FILENO, &st) == 0) {
            o->device = st.st_dev;
            o->inode = st.st_ino;
        } else {
            o->leaf = name;
        }
    } else if (::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw refuse(QStringLiteral("%1 é uma pasta; informe um arquivo").arg(o->shown));
        o->device = st.st_dev;
        o->inode = st.st_ino;
        if (S_ISREG(st.st_mode)) {
            if (existing_ == Existing::Refuse)
                throw refuse(QStringLiteral("o arquivo %1 já existe; nada foi alterado").arg(o->shown));
            o->kind = Output::ExistingFile;
            o->replaced = st;
            // Replacing a link would cut it: the file it leads to is what is replaced.
            const std::optional<QByteArray> target = followLinks(name);
            struct stat reached {};
            // A name under /proc may lead to no path of its own; then the chain ends elsewhere.
            if (!target || ::lstat(target->constData(), &reached) != 0 || reached.st_dev != st.st_dev
                || reached.st_ino != st.st_ino)
                throw refuse(QStringLiteral("não foi possível seguir o link %1 até o arquivo").arg(o->shown));
            o->target = *target;
        } else {
            o->kind = Output::Stream; // a device, a FIFO or a socket
            o->target = name;
        }
    } else if (errno == ENOENT) {
        // A new file; a dangling link creates the file it names.
        o->kind = Output::NewFile;
        const std::optional<QByteArray> target = followLinks(name);
        if (!target)
            throw refuse(QStringLiteral("não foi possível seguir o link %1").arg(o->shown));
        o->target = *target;
        o->leaf = leafOf(o->target);
        if (o->leaf.isEmpty() || o->leaf == "." || o->leaf == "..")
            throw refuse(QStringLiteral("%1 não nomeia um arquivo; informe um arquivo").arg(o->shown));
        const QByteArray folder = folderOf(o->target);
        if (::stat(folder.constData(), &st) != 0)
            throw refuse(QStringLiteral("não foi possível usar a pasta %1: %2")
                             .arg(quoted(visibleName(folder)), systemReason(errno)));
        if (!S_ISDIR(st.st_mode))
            throw refuse(QStringLiteral("%1 não é uma pasta").arg(quoted(visibleName(folder))));
        o->device = st.st_dev;
        o->inode = st.st_ino;
    } else {
        throw refuse(QStringLiteral("%1: %2").arg(o->shown, systemReason(errno)));
    }

    for (const auto &other : outputs_) {
        if (other->device == o->device && other->inode == o->inode && other->leaf == o->leaf)
            throw refuse(QStringLiteral("%1 é o mesmo arquivo de %2; cada saída precisa do seu")
                             .arg(o->shown, other->option.isEmpty() ? other->shown : other->option));
    }
    outputs_.push_back(std::move(o));
    return int(outputs_.size() - 1);
}

void OutputFiles::prepare()
{
    const QByteArray privateFolder = QFile::encodeName(QDir::tempPath());
    for (auto &o : outputs_) {
        if (o->temporary)
            continue;
        // Beside the file, so that it is put in place on one file system.
        const bool stream = o->kind == Output::Stream;
        const QByteArray folder = stream ? privateFolder : folderOf(o->target);
        auto temporary = std::make_unique<TemporaryFile>();
        if (const int error
            = temporary->create(folder, stream ? QByteArrayLiteral("r11-saida") : leafOf(o->target), !stream);
            error != 0)
            throw o->failure(QStringLiteral("não foi possível criar um arquivo em %1: %2")
                                 .arg(quoted(visibleName(folder)), systemReason(error)));
        o->temporary = std::move(temporary);
        const Output &out = *o;
        o->writer = std::make_unique<OutputDevice>(o->temporary->descriptor(), [&out](const QString &reason) {
            return out.failure(QStringLiteral("não foi possível gravar %1: %2").arg(out.shown, reason));
        });
        o->writer->open(QIODevice::WriteOnly);
    }
}

OutputDevice &OutputFiles::device(int output)
{
    return *outputs_.at(size_t(output))->writer;
}

void OutputFiles::write(int output, const QByteArray &bytes)
{
    OutputDevice &d = device(output);
    d.write(bytes);
    d.check();
}

QByteArray OutputFiles::temporaryName(int output) const
{
    return outputs_.at(size_t(output))->temporary->openableName();
}

QByteArray OutputFiles::temporaryFolder(int output) const
{
    return outputs_.at(size_t(output))->temporary->folder();
}

QString OutputFiles::shownName(int output) const
{
    return outputs_.at(size_t(output))->name;
}

bool OutputFiles::isStream(int output) const
{
    return outputs_.at(size_t(output))->kind == Output::Stream;
}

bool OutputFiles::isStandardOutput(int output) const
{
    return outputs_.at(size_t(output))->standardOutput;
}

std::optional<QString> OutputFiles::writeFailure() const
{
    for (const auto &o : outputs_) {
        try {
            if (o->writer)
                o->writer->check();
        } catch (const Error &e) {
            return e.message();
        }
    }
    return std::nullopt;
}

void OutputFiles::commit()
{
    prepare();
    for (auto &o : outputs_)
        finishTemporary(*o);
    for (auto &o : outputs_)
        if (o->kind == Output::Stream)
            sendStream(*o);
    for (auto &o : outputs_)
        if (o->kind != Output::Stream)
            place(*o);
    for (auto &o : outputs_)
        discard(*o);
}

void OutputFiles::finishTemporary(Output &o)
{
    o.writer->finish();
    o.writer->close();
    if (o.kind == Output::Stream)
        return;
    const int fd = o.temporary->descriptor();
    if (::fsync(fd) != 0)
        throw o.failure(QStringLiteral("não foi possível gravar %1: %2").arg(o.shown, writeFailureReason(errno)));
    // The temporary was made private; the result gets the mode a new file
    // would have, or the mode and owner of the file it replaces.
    if (o.kind == Output::ExistingFile) {
        // Only root may give a file away; anyone else keeps the file as their own.
        if ((o.replaced.st_uid != ::geteuid() || o.replaced.st_gid != ::getegid())
            && ::fchown(fd, o.replaced.st_uid, o.replaced.st_gid) != 0)
            o.replaced.st_mode &= ~mode_t(S_ISUID | S_ISGID);
        ::fchmod(fd, o.replaced.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, newFileMode_ & ~mask);
    }
}

void OutputFiles::sendStream(Output &o)
{
    int out = STDOUT_FILENO;
    if (!o.standardOutput) {
        // A FIFO waits here for its reader, as any writer of a FIFO does.
        out = ::open(o.target.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (out < 0)
            throw o.failure(QStringLiteral("não foi possível abrir %1: %2").arg(o.shown, systemReason(errno)));
    }
    auto failed = [&](int error) {
        if (out != STDOUT_FILENO)
            ::close(out);
        return o.failure(QStringLiteral("não foi possível escrever %1: %2").arg(o.into, writeFailureReason(error)));
    };
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(o.temporary->descriptor(), buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw failed(errno);
        if (n == 0)
            break;
        if (const int error = writeAll(out, buffer, n); error != 0)
            throw failed(error);
        at += n;
    }
    if (out != STDOUT_FILENO && ::close(out) != 0 && errno != EINTR)
        throw o.failure(QStringLiteral("não foi possível escrever %1: %2").arg(o.into, systemReason(errno)));
}

void OutputFiles::place(Output &o)
{
    if (const int error = o.temporary->placeAt(o.target, existing_ == Existing::Replace); error != 0) {
        QString why = error == EEXIST
            ? QStringLiteral("o arquivo %1 foi criado por outro programa enquanto este trabalhava; nada foi alterado")
                  .arg(o.shown)
            : QStringLiteral("não foi possível gravar %1: %2").arg(o.shown, systemReason(error));
        QStringList placed;
        for (const auto &other : outputs_)
            if (other->done && other->kind != Output::Stream)
                placed << other->shown;
        if (!placed.isEmpty())
            why += QStringLiteral(" (já gravados: %1)").arg(placed.join(QStringLiteral(", ")));
        throw o.failure(why);
    }
    o.done = true;
    // The new name itself lasts only once the folder is on the disk too.
    const int folder = ::open(folderOf(o.target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void OutputFiles::discard(Output &o)
{
    // The device first: it writes into the temporary's descriptor.
    o.writer.reset();
    o.temporary.reset();
}

} // namespace r11::tools

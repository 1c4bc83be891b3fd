/*
 * Turns a device's bytes back into a title and finished pages, throwing an ArchiveError at the
 * first thing that does not fit. After the file header comes a run of chunks: nextChunk() checks
 * and inflates one at a time, and read() passes its body to the parser for its tag. Fonts and
 * pictures collect in tables in order of arrival, and page items name them by index, so each must
 * come before the page that uses it. Running totals of bytes, pixels, items and text span the
 * whole archive, so many modest chunks cannot add up without bound.
 */
#include "archivereader.h"

#include "base/smallfile.h"

#include "bytes.h"
#include "picture.h"

#include <QFile>
#include <cmath>
#include <limits>
#include <unistd.h>
#include <zlib.h>

namespace r11::archive {

namespace {

// The smallest encoding of one page item (a box without fill): a count above
// what the body can hold is refused before anything is reserved for it.
constexpr qsizetype kSmallestItem = 1 + 4 * 8 + 1;
// The most asked of the device in one read, 1 MiB, so that on a stream the buffer grows with what
// arrives and not with what a chunk header claims.
constexpr qint64 kReadStep = 1 << 20;
// Deflate expands at most about 1032 times: a chunk claiming more than that
// of its stored bytes is damaged, and a few bytes never cost megabytes.
constexpr qint64 kMostInflation = 1040;
// Added on top of the ratio so that tiny chunks are not refused: 10 stored bytes may claim up to
// 10 * 1040 + 4096 = 14496 bytes.
constexpr qint64 kInflationSlack = 4096;

// Good for one archive only: read() moves the result out, and the tables and totals are never
// reset. The device is held by reference and must outlive the reader.
class Reader {
public:
    Reader(QIODevice &device, const QString &name, const Limits &limits) : device_(device), name_(name), limits_(limits)
    {
    }

    // Loops until the device has no more chunks, not until the End chunk, so that data after the
    // end is noticed.
    Archive read()
    {
        readFileHeader();
        Tag tag;
        QByteArray body;
        bool ended = false;
        while (nextChunk(tag, body)) {
            // A whole valid chunk after End is refused here. Stray bytes too few for a chunk
            // header have already been refused as a cut file inside nextChunk().
            if (ended)
                damaged(QStringLiteral("há dados depois do fim do relatório"));
            // The Document chunk must be first; readDocument() sets started_ and refuses a second
            // one.
            if (!started_ && tag != Tag::Document)
                damaged(QStringLiteral("falta o cabeçalho do relatório"));
            // The parsers read fields without checking the length left. Running past the body
            // surfaces as ShortBody, which becomes an ordinary "damaged" refusal here; an
            // ArchiveError passes through untouched.
            try {
                switch (tag) {
                case Tag::Document: readDocument(body); break;
                case Tag::Font: readFont(body); break;
                case Tag::Image: readImage(body); break;
                case Tag::Page: readPage(body); break;
                case Tag::End:
                    readEnd(body);
                    ended = true;
                    break;
                }
            } catch (const ShortBody &) {
                damaged(QStringLiteral("um bloco termina antes dos seus dados"));
            }
        }
        // Every chunk may be intact and the file still cut exactly between two of them. Only the
        // missing End chunk gives that away.
        if (!ended)
            refuse(Refusal::Truncated,
                QStringLiteral("O arquivo de relatório \"%1\" está incompleto: "
                               "terminou antes do fim do relatório.")
                    .arg(name_));
        return std::move(archive_);
    }

private:
    // Being noreturn, this and the helpers built on it work as guards: code after a failed check
    // is never reached, and readItem() can end without a return value.
    [[noreturn]] void refuse(Refusal refusal, const QString &message) { throw ArchiveError(refusal, message); }
    [[noreturn]] void damaged(const QString &why)
    {
        refuse(Refusal::Damaged, QStringLiteral("O arquivo de relatório \"%1\" está danificado: %2.").arg(name_, why));
    }
    [[noreturn]] void tooLarge(const QString &what)
    {
        refuse(Refusal::TooLarge,
            QStringLiteral("O arquivo de relatório \"%1\" declara um tamanho absurdo (%2) "
                           "e foi recusado.")
                .arg(name_, what));
    }
    [[noreturn]] void truncated()
    {
        refuse(Refusal::Truncated,
            QStringLiteral("O arquivo de relatório \"%1\" está incompleto: "
                           "foi cortado no meio.")
                .arg(name_));
    }

    // Up to n bytes; never more in memory than actually arrived, so a false
    // length costs nothing on a file and one step at a time on a stream.
    QByteArray readUpTo(qint64 n)
    {
        // A file knows how much it has left, so the request shrinks to that. A sequential device
        // does not, and is read until n bytes or its end.
        if (!device_.isSequential())
            n = std::min(n, std::max<qint64>(0, device_.size() - device_.pos()));
        QByteArray out;
        while (out.size() < n) {
            const QByteArray piece = device_.read(std::min(n - out.size(), kReadStep));
            // An empty read on a stream may only mean that nothing has arrived yet. It waits
            // without a timeout and gives up when the wait fails, so the result can be shorter
            // than n and callers must compare its size.
            if (piece.isEmpty() && !device_.waitForReadyRead(-1))
                break;
            out.append(piece);
        }
        return out;
    }

    void readFileHeader()
    {
        const QByteArray head = readUpTo(12);
        const QByteArray magic(kMagic, sizeof kMagic);
        // Compares only as many bytes as arrived, so a file cut inside its first 8 bytes is still
        // recognised and reported as truncated below. An empty file would match any prefix, hence
        // the separate test.
        if (!magic.startsWith(head.left(8)) || head.isEmpty())
            refuse(Refusal::NotAnArchive,
                QStringLiteral("O arquivo \"%1\" não é um arquivo de relatório (.raf).").arg(name_));
        if (head.size() < 12)
            truncated();
        const quint32 version = qFromLittleEndian<quint32>(head.constData() + 8);
        if (version == 0)
            refuse(Refusal::UnknownVersion,
                QStringLiteral("O arquivo de relatório \"%1\" tem uma versão desconhecida do formato (%2).")
                    .arg(name_)
                    .arg(version));
        if (version > kFormatVersion)
            refuse(Refusal::NewerVersion,
                QStringLiteral("O arquivo de relatório \"%1\" foi gravado na versão %2 do formato, mais nova "
                               "que a versão %3 que este programa lê.")
                    .arg(name_)
                    .arg(version)
                    .arg(kFormatVersion));
    }

    bool nextChunk(Tag &tag, QByteArray &body)
    {
        const QByteArray header = readUpTo(kChunkHeaderSize);
        // No bytes at all means the device ended cleanly between chunks; a partial header means it
        // was cut.
        if (header.isEmpty())
            return false;
        if (header.size() < kChunkHeaderSize)
            truncated();
        const quint32 rawTag = qFromLittleEndian<quint32>(header.constData());
        const quint32 rawSize = qFromLittleEndian<quint32>(header.constData() + 4);
        const quint32 storedSize = qFromLittleEndian<quint32>(header.constData() + 8);
        const quint32 crc = qFromLittleEndian<quint32>(header.constData() + 12);
        switch (Tag(rawTag)) {
        case Tag::Document:
        case Tag::Font:
        case Tag::Image:
        case Tag::Page:
        case Tag::End: break;
        default: damaged(QStringLiteral("há um bloco de tipo desconhecido"));
        }
        // Both sizes come from the file and are tested before the stored bytes are read or the
        // output buffer is allocated.
        if (rawSize > limits_.chunkBytes || storedSize > limits_.chunkBytes)
            tooLarge(QStringLiteral("um bloco de %1 bytes").arg(std::max(rawSize, storedSize)));
        totalBytes_ += rawSize;
        if (totalBytes_ > limits_.totalBytes)
            tooLarge(QStringLiteral("mais de %1 bytes de páginas").arg(limits_.totalBytes));
        const QByteArray stored = readUpTo(storedSize);
        if (stored.size() < qsizetype(storedSize))
            truncated();
        // The checksum covers the first 12 header bytes (tag and both sizes) as well as the stored
        // bytes, so a changed size or tag is caught even when the data is intact.
        if (crc32(header.left(12), stored) != crc)
            damaged(QStringLiteral("a soma de verificação de um bloco não confere"));
        // Computed in 64 bits because the product can exceed 32. It must stay ahead of the
        // allocation below, which trusts rawSize.
        if (qint64(rawSize) > qint64(storedSize) * kMostInflation + kInflationSlack)
            damaged(QStringLiteral("um bloco diz conter mais do que os seus dados compactados podem dar"));

        body = QByteArray(qsizetype(rawSize), Qt::Uninitialized);
        uLongf produced = rawSize;
        uLong consumed = storedSize;
        const int result = uncompress2(reinterpret_cast<Bytef *>(body.data()), &produced,
            reinterpret_cast<const Bytef *>(stored.constData()), &consumed);
        // All three must hold: the stream is valid, fills the buffer exactly, and uses up every
        // stored byte. A short result would leave uninitialized bytes in the body.
        if (result != Z_OK || produced != rawSize || consumed != storedSize)
            damaged(QStringLiteral("os dados compactados de um bloco são inválidos"));
        tag = Tag(rawTag);
        return true;
    }

    // Called once a body's fields are read: leftover bytes mean that the body and its parser
    // disagree about the layout.
    void checkEnd(const ByteReader &r)
    {
        if (!r.atEnd())
            damaged(QStringLiteral("um bloco traz dados a mais"));
    }

    double mm(ByteReader &r, double limit = kMaxCoordinateMm)
    {
        const double v = r.f64();
        // The finite test is needed on its own, since NaN compares false with any limit and would
        // slip through.
        if (!std::isfinite(v) || std::abs(v) > limit)
            damaged(QStringLiteral("um número fora da página"));
        return v;
    }

    QRectF rect(ByteReader &r)
    {
        // The declarators are evaluated left to right, which fixes the reading order. Passing the
        // four calls straight to QRectF would leave that order unspecified.
        const double x = mm(r), y = mm(r), w = mm(r), h = mm(r);
        return QRectF(x, y, w, h);
    }

    QString text(ByteReader &r, int limit)
    {
        QString s;
        if (!r.string(s, limit))
            tooLarge(QStringLiteral("um texto de mais de %1 caracteres").arg(limit));
        return s;
    }

    void readDocument(const QByteArray &body)
    {
        if (started_)
            damaged(QStringLiteral("o cabeçalho do relatório aparece duas vezes"));
        started_ = true;
        ByteReader r(body);
        archive_.title = text(r, limits_.textLength);
        checkEnd(r);
    }

    void readFont(const QByteArray &body)
    {
        if (int(fonts_.size()) >= limits_.fonts)
            tooLarge(QStringLiteral("mais de %1 fontes").arg(limits_.fonts));
        ByteReader r(body);
        banding::FontSpec font;
        font.family = text(r, limits_.familyLength);
        font.pointSize = r.f64();
        if (!std::isfinite(font.pointSize) || font.pointSize <= 0 || font.pointSize > kMaxPointSize)
            damaged(QStringLiteral("uma fonte tem tamanho inválido"));
        const quint8 flags = r.u8();
        // Bit 0 is bold and bit 1 italic, so 3 is both and anything above uses bits without a
        // meaning.
        if (flags > 3)
            damaged(QStringLiteral("uma fonte tem estilo inválido"));
        font.bold = flags & 1;
        font.italic = flags & 2;
        checkEnd(r);
        fonts_.push_back(font);
    }

    void readImage(const QByteArray &body)
    {
        if (int(images_.size()) >= limits_.images)
            tooLarge(QStringLiteral("mais de %1 imagens").arg(limits_.images));
        ByteReader r(body);
        const quint32 width = r.u32();
        const quint32 height = r.u32();
        if (width == 0 || height == 0)
            damaged(QStringLiteral("uma imagem não tem tamanho"));
        // Compared while still unsigned, so a huge value cannot turn negative in the conversion to
        // int further down.
        if (width > quint32(limits_.imageSide) || height > quint32(limits_.imageSide))
            tooLarge(QStringLiteral("uma imagem de %1 × %2 pontos, acima de %3 pontos de lado")
                         .arg(width)
                         .arg(height)
                         .arg(limits_.imageSide));
        // Checked before decoding, so a picture that would break the total never gets its pixels
        // unpacked.
        if (imagePixels_ + qint64(width) * height > limits_.imagePixels)
            tooLarge(QStringLiteral("imagens de mais de %1 pontos ao todo").arg(limits_.imagePixels));
        QString why;
        const QImage image = decodePicture(r.rest(), QSize(int(width), int(height)), why);
        if (image.isNull())
            damaged(why);
        imagePixels_ += qint64(width) * height;
        images_.push_back(image);
    }

    void readPage(const QByteArray &body)
    {
        if (int(archive_.pages.size()) >= limits_.pages)
            tooLarge(QStringLiteral("mais de %1 páginas").arg(limits_.pages));
        ByteReader r(body);
        banding::Page page;
        const quint32 number = r.u32();
        if (number > quint32(std::numeric_limits<int>::max()))
            damaged(QStringLiteral("uma página tem número inválido"));
        page.number = int(number);
        const double width = mm(r, kMaxPaperMm), height = mm(r, kMaxPaperMm);
        if (width <= 0 || height <= 0)
            damaged(QStringLiteral("uma página não tem tamanho"));
        page.size = QSizeF(width, height);
        const quint32 count = r.u32();
        if (count > quint32(limits_.itemsPerPage))
            tooLarge(QStringLiteral("uma página de %1 itens").arg(count));
        // With kSmallestItem at 34, 100 bytes left allow at most 100 / 34 = 2 items. This bounds
        // the reserve below by data that is really there.
        if (qint64(count) > r.left() / kSmallestItem)
            damaged(QStringLiteral("uma página declara mais itens do que traz"));
        items_ += count;
        if (items_ > limits_.items)
            tooLarge(QStringLiteral("mais de %1 itens em todas as páginas").arg(limits_.items));
        page.items.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            page.items.push_back(readItem(r));
        checkEnd(r);
        archive_.pages.push_back(std::move(page));
    }

    banding::Primitive readItem(ByteReader &r)
    {
        // The byte is cast without a check: a value that matches no case falls out of the switch
        // to the refusal at the end.
        switch (ItemKind(r.u8())) {
        case ItemKind::Box: {
            banding::BoxPrim box;
            box.rect = rect(r);
            const quint8 flags = r.u8();
            if (flags > 3)
                damaged(QStringLiteral("um retângulo tem estilo inválido"));
            box.outline = flags & 1;
            // The colour is in the file only when bit 1 is set. Reading it regardless would shift
            // every following field by four bytes.
            if (flags & 2)
                box.fill = QColor::fromRgba(r.u32());
            return box;
        }
        case ItemKind::Line: {
            banding::LinePrim line;
            line.from.setX(mm(r));
            line.from.setY(mm(r));
            line.to.setX(mm(r));
            line.to.setY(mm(r));
            line.widthPt = mm(r, kMaxPointSize);
            if (line.widthPt < 0)
                damaged(QStringLiteral("uma linha tem espessura inválida"));
            return line;
        }
        case ItemKind::Text: {
            banding::TextPrim t;
            t.rect = rect(r);
            const quint16 font = r.u16();
            // Checked against the fonts read so far, so a font defined after this page counts as
            // undefined.
            if (font >= fonts_.size())
                damaged(QStringLiteral("um texto usa uma fonte que não foi definida"));
            t.font = fonts_[font];
            const quint8 align = r.u8();
            if (align > 2)
                damaged(QStringLiteral("um texto tem alinhamento inválido"));
            t.align = align == 0 ? banding::Align::Left : align == 1 ? banding::Align::Right : banding::Align::Center;
            t.color = QColor::fromRgba(r.u32());
            t.text = text(r, limits_.textLength);
            // Counts UTF-16 units, as QString::size() does and as the writer counts them.
            textUnits_ += t.text.size();
            if (textUnits_ > limits_.textUnits)
                tooLarge(QStringLiteral("mais de %1 caracteres de texto em todas as páginas").arg(limits_.textUnits));
            return t;
        }
        case ItemKind::Image: {
            banding::ImagePrim image;
            image.rect = rect(r);
            const quint32 index = r.u32();
            // The marker for "no picture" must be tested before the range, or it would be refused
            // as an undefined index. The item then keeps its default image.
            if (index != kNoImage) {
                if (index >= images_.size())
                    damaged(QStringLiteral("uma página usa uma imagem que não foi definida"));
                image.image = images_[index];
            }
            return image;
        }
        }
        damaged(QStringLiteral("uma página tem um item de tipo desconhecido"));
    }

    void readEnd(const QByteArray &body)
    {
        ByteReader r(body);
        const quint32 pages = r.u32();
        const quint32 fonts = r.u32();
        const quint32 images = r.u32();
        checkEnd(r);
        // The counts expose whole chunks lost from the middle of the file, which no chunk's own
        // checksum can show.
        if (pages != archive_.pages.size() || fonts != fonts_.size() || images != images_.size())
            damaged(QStringLiteral("faltam páginas, fontes ou imagens"));
    }

    QIODevice &device_;
    QString name_;
    Limits limits_;
    Archive archive_;
    std::vector<banding::FontSpec> fonts_;
    std::vector<QImage> images_;
    qint64 totalBytes_ = 0;
    qint64 imagePixels_ = 0;
    qint64 items_ = 0;
    qint64 textUnits_ = 0;
    bool started_ = false;
};

} // namespace

Archive readArchive(QIODevice &device, const QString &name, const Limits &limits)
{
    return Reader(device, name, limits).read();
}

std::unique_ptr<QFile> openArchiveFile(const QByteArray &path, const QString &shownName)
{
    const RegularFile regular = openRegularFile(path);
    auto file = std::make_unique<QFile>();
    if (regular.fd < 0 || !file->open(regular.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // The descriptor passes to the QFile only when open() succeeds, and AutoCloseHandle then
        // closes it. After a failed open it is still ours to close.
        if (regular.fd >= 0)
            ::close(regular.fd);
        throw ArchiveError(Refusal::Unreadable,
            QStringLiteral("Não foi possível abrir o arquivo de relatório \"%1\": ele %2.")
                .arg(shownName, regular.fd < 0 ? regular.refusal : file->errorString()));
    }
    return file;
}

Archive readArchive(const QString &fileName, const Limits &limits)
{
    const std::unique_ptr<QFile> file = openArchiveFile(QFile::encodeName(fileName), fileName);
    return readArchive(*file, fileName, limits);
}

} // namespace r11::archive

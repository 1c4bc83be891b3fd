/*
 * Writes pages to a device as the chunked archive that archivereader.cpp reads. The constructor
 * puts out the file header and title, add() is called once per page in order, and finish() closes
 * with the counts. Each page body is built in memory while fontIndex() and imageIndex() send new
 * fonts and pictures straight to the device, so a definition lands ahead of the page that needs
 * it. Sizes are held to the Limits before they are written, and anything beyond them throws an
 * Error.
 */
#include "archivewriter.h"

#include "banding/fontcache.h"
#include "base/errors.h"
#include "bytes.h"
#include "picture.h"

#include <QIODevice>
#include <QSaveFile>
#include <cmath>

namespace r11::archive {

namespace {

[[noreturn]] void tooLarge(const QString &what)
{
    throw Error(QStringLiteral("O relatório não cabe num arquivo de relatório: %1.").arg(what));
}

// Applies the same bounds as the reader's mm(), including the refusal of NaN and infinities.
void checkMm(double v, double limit = kMaxCoordinateMm)
{
    if (!std::isfinite(v) || std::abs(v) > limit)
        tooLarge(QStringLiteral("posição fora da página (%1 mm)").arg(v));
}

void rect(ByteWriter &w, const QRectF &r)
{
    for (const double v : {r.x(), r.y(), r.width(), r.height()}) {
        checkMm(v);
        w.f64(v);
    }
}

void point(ByteWriter &w, const QPointF &p)
{
    checkMm(p.x());
    checkMm(p.y());
    w.f64(p.x());
    w.f64(p.y());
}

// These numbers are part of the file format: readItem() maps 0, 1 and 2 back to left, right and
// center, so they must not follow a reordering of the enum.
quint8 alignCode(banding::Align a)
{
    switch (a) {
    case banding::Align::Left: return 0;
    case banding::Align::Right: return 1;
    case banding::Align::Center: return 2;
    }
    return 0;
}

} // namespace

// Writes at once, so the device must already be open for writing, and construction can throw. The
// title goes out as the first chunk because the reader accepts no other before it.
ArchiveWriter::ArchiveWriter(QIODevice &device, const QString &title, const Limits &limits)
    : device_(device), limits_(limits)
{
    const QByteArray header = fileHeader();
    if (device_.write(header) != header.size())
        throw Error(QStringLiteral("Não foi possível gravar o arquivo de relatório: %1").arg(device_.errorString()));
    if (title.size() > limits_.textLength)
        tooLarge(QStringLiteral("título longo demais"));
    ByteWriter body;
    body.string(title);
    write(Tag::Document, body.bytes());
}

void ArchiveWriter::write(Tag tag, const QByteArray &body)
{
    const QString what
        = tag == Tag::Image ? QStringLiteral("imagem de %1 bytes") : QStringLiteral("página de %1 bytes");
    if (body.size() > limits_.chunkBytes)
        tooLarge(what.arg(body.size()));
    totalBytes_ += body.size();
    if (totalBytes_ > limits_.totalBytes)
        tooLarge(QStringLiteral("mais de %1 bytes de páginas").arg(limits_.totalBytes));
    const QByteArray chunk = encodeChunk(tag, body);
    // The stored size is tested too, since data that does not compress can come out larger than it
    // went in, and the reader holds both sizes to the same limit.
    if (chunk.size() - kChunkHeaderSize > limits_.chunkBytes)
        tooLarge(what.arg(chunk.size()));
    if (device_.write(chunk) != chunk.size())
        throw Error(QStringLiteral("Não foi possível gravar o arquivo de relatório: %1").arg(device_.errorString()));
}

// Gives the font's position among the Font chunks written so far, writing a new chunk when the
// font is not known yet. The third distinct font gets index 2.
quint16 ArchiveWriter::fontIndex(const banding::FontSpec &font)
{
    // Texts come in runs of one font: the last one used is nearly always it.
    if (lastFont_ >= 0 && fonts_[size_t(lastFont_)] == font)
        return quint16(lastFont_);
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (fonts_[i] == font) {
            lastFont_ = int(i);
            return quint16(i);
        }
    }
    if (int(fonts_.size()) >= limits_.fonts)
        tooLarge(QStringLiteral("mais de %1 fontes").arg(limits_.fonts));
    if (font.family.size() > limits_.familyLength)
        tooLarge(QStringLiteral("nome de fonte longo demais"));
    if (!std::isfinite(font.pointSize) || font.pointSize <= 0 || font.pointSize > kMaxPointSize)
        tooLarge(QStringLiteral("fonte de %1 pontos").arg(font.pointSize));
    ByteWriter body;
    body.string(font.family);
    body.f64(font.pointSize);
    body.u8(quint8((font.bold ? 1 : 0) | (font.italic ? 2 : 0)));
    write(Tag::Font, body.bytes());
    // Recorded only after the chunk is written, in the same order, so that positions here match
    // the table the reader builds.
    fonts_.push_back(font);
    lastFont_ = int(fonts_.size() - 1);
    return quint16(lastFont_);
}

quint32 ArchiveWriter::imageIndex(const QImage &image)
{
    if (image.isNull())
        return kNoImage;
    // Copies of one picture share its key; a picture loaded twice is still
    // the same picture when its pixels are.
    if (const auto it = imageByKey_.constFind(image.cacheKey()); it != imageByKey_.constEnd())
        return *it;
    for (size_t i = 0; i < images_.size(); ++i) {
        if (images_[i] == image) {
            // Remembers this key as well, so further copies of the reloaded picture skip the pixel
            // comparison.
            imageByKey_.insert(image.cacheKey(), quint32(i));
            return quint32(i);
        }
    }
    if (int(images_.size()) >= limits_.images)
        tooLarge(QStringLiteral("mais de %1 imagens").arg(limits_.images));
    if (image.width() > limits_.imageSide || image.height() > limits_.imageSide)
        tooLarge(QStringLiteral("imagem de %1 × %2 pontos, acima de %3 pontos de lado")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(limits_.imageSide));
    // Widened to 64 bits before multiplying, as the product of two sides can overflow an int.
    if (imagePixels_ + qint64(image.width()) * image.height() > limits_.imagePixels)
        tooLarge(QStringLiteral("imagens de mais de %1 pontos ao todo").arg(limits_.imagePixels));
    ByteWriter body;
    body.u32(quint32(image.width()));
    body.u32(quint32(image.height()));
    // The dimensions go ahead of the encoded pixels because the reader checks them against its
    // limits before it decodes.
    body.raw(encodePicture(image));
    write(Tag::Image, body.bytes());
    imagePixels_ += qint64(image.width()) * image.height();
    images_.push_back(image);
    const quint32 index = quint32(images_.size() - 1);
    imageByKey_.insert(image.cacheKey(), index);
    return index;
}

// Checks the page as a whole first, then each item as it is encoded. After a throw the device may
// already hold font or picture chunks without their page.
void ArchiveWriter::add(const banding::Page &page)
{
    if (pages_ >= limits_.pages)
        tooLarge(QStringLiteral("mais de %1 páginas").arg(limits_.pages));
    if (page.items.size() > size_t(limits_.itemsPerPage))
        tooLarge(QStringLiteral("página com %1 itens").arg(page.items.size()));
    if (items_ + qint64(page.items.size()) > limits_.items)
        tooLarge(QStringLiteral("mais de %1 itens em todas as páginas").arg(limits_.items));
    checkMm(page.size.width(), kMaxPaperMm);
    checkMm(page.size.height(), kMaxPaperMm);
    if (page.size.width() <= 0 || page.size.height() <= 0)
        tooLarge(QStringLiteral("papel sem tamanho"));

    // Fonts and pictures go out before the page that first uses them.
    ByteWriter body;
    body.u32(quint32(page.number));
    body.f64(page.size.width());
    body.f64(page.size.height());
    body.u32(quint32(page.items.size()));
    for (const banding::Primitive &item : page.items) {
        if (const auto *box = std::get_if<banding::BoxPrim>(&item)) {
            body.u8(quint8(ItemKind::Box));
            rect(body, box->rect);
            // Bit 0 is the outline and bit 1 says that a colour follows. An outlined box with a
            // fill gets 3 and four more bytes; without a fill the colour is left out.
            body.u8(quint8((box->outline ? 1 : 0) | (box->fill.isValid() ? 2 : 0)));
            if (box->fill.isValid())
                body.u32(box->fill.rgba());
        } else if (const auto *line = std::get_if<banding::LinePrim>(&item)) {
            body.u8(quint8(ItemKind::Line));
            point(body, line->from);
            point(body, line->to);
            checkMm(line->widthPt, kMaxPointSize);
            body.f64(line->widthPt);
        } else if (const auto *text = std::get_if<banding::TextPrim>(&item)) {
            if (text->text.size() > limits_.textLength)
                tooLarge(QStringLiteral("texto de %1 caracteres").arg(text->text.size()));
            textUnits_ += text->text.size();
            if (textUnits_ > limits_.textUnits)
                tooLarge(QStringLiteral("mais de %1 caracteres de texto em todas as páginas").arg(limits_.textUnits));
            // May write a Font chunk to the device, but never touches body, so the item's own
            // bytes stay contiguous.
            const quint16 font = fontIndex(text->font);
            body.u8(quint8(ItemKind::Text));
            rect(body, text->rect);
            body.u16(font);
            body.u8(alignCode(text->align));
            body.u32(text->color.rgba());
            body.string(text->text);
        } else if (const auto *image = std::get_if<banding::ImagePrim>(&item)) {
            // A null image yields kNoImage and no Image chunk; the item still keeps its rectangle.
            const quint32 index = imageIndex(image->image);
            body.u8(quint8(ItemKind::Image));
            rect(body, image->rect);
            body.u32(index);
        }
    }
    write(Tag::Page, body.bytes());
    ++pages_;
    items_ += qint64(page.items.size());
}

// Must be called after the last page: without the End chunk the reader reports the archive as
// incomplete. Calling it again does nothing once that chunk has been written.
void ArchiveWriter::finish()
{
    if (finished_)
        return;
    ByteWriter body;
    body.u32(quint32(pages_));
    body.u32(quint32(fonts_.size()));
    body.u32(quint32(images_.size()));
    write(Tag::End, body.bytes());
    finished_ = true;
}

void writeArchive(const std::vector<banding::Page> &pages, const QString &title, const QString &fileName)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(). If the writer
    // throws halfway, an existing file of that name stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(fileName, file.errorString()));
    ArchiveWriter writer(file, title);
    for (const banding::Page &page : pages)
        writer.add(page);
    writer.finish();
    if (!file.commit())
        throw Error(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(fileName, file.errorString()));
}

} // namespace r11::archive

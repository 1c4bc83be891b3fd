/*
 * Builds the file as one run of bytes. The text of an object is composed in scratch_, appended to
 * pending_ by put(), and handed to the device in blocks by flush(). The position of the next byte
 * is offset_ plus the size of pending_, and begin() stores it per object for the cross-reference
 * table. A caller reserves a number, writes that object with object() or stream(), and calls
 * finish() last.
 */
#include "pdfdocument.h"

#include <QIODevice>
#include <libdeflate.h>
#include <new>

namespace r11::pdf {

namespace {

// Bytes gathered before a write to the device. pending_ can grow past this, since put() appends
// its whole argument before it compares.
constexpr qsizetype kFlushAt = 1 << 16;

} // namespace

// One compressor for every PDF stream: setting it up costs more than
// deflating a page. Each stream is whole in memory, so libdeflate's one-shot
// compressor fits.
struct PdfDocument::Deflater {
    libdeflate_compressor *compressor;
    QByteArray out;
    explicit Deflater(int level) : compressor(libdeflate_alloc_compressor(level))
    {
        if (!compressor)
            throw std::bad_alloc();
    }
    ~Deflater() { libdeflate_free_compressor(compressor); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
};

PdfDocument::PdfDocument(QIODevice &device, int level) : device_(device), deflater_(std::make_unique<Deflater>(level))
{
    // The four bytes above 127 in the second line tell transfer tools that the file is binary.
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::reserve()
{
    // Slot 0 is taken from the start, so the first number given out is 1. The -1 stands until
    // begin() stores a real offset.
    offsets_.push_back(-1);
    return int(offsets_.size() - 1);
}

void PdfDocument::begin(int id)
{
    // Must be taken before the header is put. With 65600 bytes flushed and 120 pending, the object
    // starts at 65720.
    offsets_[id] = offset_ + pending_.size();
    scratch_.clear();
    scratch_.integer(id) << " 0 obj\n";
    put(scratch_.data());
}

void PdfDocument::object(int id, QByteArrayView body)
{
    begin(id);
    put(body);
    put("\nendobj\n");
}

void PdfDocument::stream(int id, QByteArrayView dict, QByteArrayView data, bool deflate)
{
    // Deflated before the object begins because /Length, which precedes the data, is the
    // compressed size. The view points into the deflater's own buffer and holds only until the
    // next deflated() call.
    const QByteArrayView bytes = deflate ? deflated(data) : data;
    begin(id);
    scratch_.clear();
    scratch_ << "<<" << dict << "/Length ";
    scratch_.integer(bytes.size());
    if (deflate)
        scratch_ << "/Filter/FlateDecode";
    scratch_ << ">>\nstream\n";
    put(scratch_.data());
    put(bytes);
    put("\nendstream\nendobj\n");
}

QByteArrayView PdfDocument::deflated(QByteArrayView data)
{
    Deflater &d = *deflater_;
    static const char nothing = 0; // an empty stream still gets a pointer to read from
    const char *in = data.isEmpty() ? &nothing : data.data();
    d.out.resize(qsizetype(libdeflate_zlib_compress_bound(d.compressor, size_t(data.size()))));
    // The bound leaves room for any data, so nothing is ever refused (a 0).
    const size_t written
        = libdeflate_zlib_compress(d.compressor, in, size_t(data.size()), d.out.data(), size_t(d.out.size()));
    return QByteArrayView(d.out.constData(), qsizetype(written));
}

void PdfDocument::put(QByteArrayView bytes)
{
    pending_.append(bytes.data(), bytes.size());
    if (pending_.size() >= kFlushAt)
        flush();
}

void PdfDocument::flush()
{
    if (pending_.isEmpty())
        return;
    // A failed write is only remembered here. Writing goes on, and finish() reports it.
    if (device_.write(pending_) != pending_.size())
        failed_ = true;
    offset_ += pending_.size();
    pending_.clear();
}

bool PdfDocument::finish(int catalog, int info)
{
    // The trailer's startxref needs the offset of the word "xref", so it is taken before the table
    // is put.
    const qint64 xref = offset_ + pending_.size();
    scratch_.clear();
    scratch_ << "xref\n0 ";
    scratch_.integer(qint64(offsets_.size())) << "\n0000000000 65535 f \n";
    // Readers find an entry by its index, so each is exactly 20 bytes: ten digits, a space, five
    // digits, a space, "n", a space and the newline. The 21st is the terminator.
    char line[21];
    for (size_t i = 1; i < offsets_.size(); ++i) {
        qsnprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(qMax<qint64>(offsets_[i], 0)));
        scratch_ << QByteArrayView(line, 20);
    }
    scratch_ << "trailer\n<</Size ";
    scratch_.integer(qint64(offsets_.size())) << "/Root ";
    scratch_.integer(catalog) << " 0 R/Info ";
    scratch_.integer(info) << " 0 R>>\nstartxref\n";
    scratch_.integer(xref) << "\n%%EOF\n";
    put(scratch_.data());
    flush();
    return !failed_;
}

QByteArray pdfTextString(const QString &text)
{
    // Hex digits need no escaping of brackets or backslashes: "A" becomes <FEFF0041>.
    PdfBytes out;
    out << "<FEFF";
    for (const QChar c : text)
        out.hex4(c.unicode());
    out << '>';
    return out.toByteArray();
}

} // namespace r11::pdf

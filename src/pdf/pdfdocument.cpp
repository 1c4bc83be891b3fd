#include "pdfdocument.h"

#include <QIODevice>
#include <zlib.h>

namespace r11::pdf {

namespace {

constexpr qsizetype kFlushAt = 1 << 16;

} // namespace

// One zlib stream reset for every PDF stream: setting it up costs more than
// deflating a page.
struct PdfDocument::Deflater {
    z_stream z {};
    QByteArray out;
    explicit Deflater(int level) { deflateInit2(&z, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY); }
    ~Deflater() { deflateEnd(&z); }
};

PdfDocument::PdfDocument(QIODevice &device, int level) : device_(device), deflater_(std::make_unique<Deflater>(level))
{
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::reserve()
{
    offsets_.push_back(-1);
    return int(offsets_.size() - 1);
}

void PdfDocument::begin(int id)
{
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
    d.out.resize(qsizetype(deflateBound(&d.z, uLong(data.size()))));
    d.z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    d.z.avail_in = uInt(data.size());
    d.z.next_out = reinterpret_cast<Bytef *>(d.out.data());
    d.z.avail_out = uInt(d.out.size());
    deflate(&d.z, Z_FINISH);
    const qsizetype written = d.out.size() - qsizetype(d.z.avail_out);
    deflateReset(&d.z);
    return QByteArrayView(d.out.constData(), written);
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
    if (device_.write(pending_) != pending_.size())
        failed_ = true;
    offset_ += pending_.size();
    pending_.clear();
}

bool PdfDocument::finish(int catalog, int info)
{
    const qint64 xref = offset_ + pending_.size();
    scratch_.clear();
    scratch_ << "xref\n0 ";
    scratch_.integer(qint64(offsets_.size())) << "\n0000000000 65535 f \n";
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
    PdfBytes out;
    out << "<FEFF";
    for (const QChar c : text)
        out.hex4(c.unicode());
    out << '>';
    return out.toByteArray();
}

} // namespace r11::pdf

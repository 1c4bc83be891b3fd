/*
 * Assembles a whole PDF from report pages on top of PdfDocument. The constructor reserves numbers
 * for the catalog, page tree, resources and graphics state, so that pages can refer to them long
 * before they are written. add() writes a page's content and page object at once, while fonts_ and
 * images_ gather what the pages share. finish() then writes the shared objects and the trailer, so
 * it comes once, after the last page.
 */
#include "pdffile.h"

#include "pdfcontent.h"
#include "pdfdocument.h"
#include "pdffontset.h"
#include "pdfimage.h"

#include <QDateTime>
#include <QPageLayout>

namespace r11::pdf {

namespace {

// libdeflate's level for the page contents and fonts: its fastest packs
// these streams a little smaller than zlib's level 3 did, and a whole run
// spends about 7% less CPU; its default (6) packs a tenth smaller again at
// zlib's cost.
constexpr int kDeflateLevel = 1;

// The paper in whole points, as Qt's writer gives it for the same paper.
QRect paperPoints(const QSizeF &paperMm)
{
    const QPageLayout layout(QPageSize(paperMm, QPageSize::Millimeter), banding::orientationOf(paperMm), QMarginsF());
    return layout.fullRectPoints();
}

} // namespace

PdfFile::PdfFile(QIODevice &device, const QString &title, const QSizeF &paperMm)
    : doc_(std::make_unique<PdfDocument>(device, kDeflateLevel)), title_(title)
{
    // The font set keeps a reference to the document, so doc_ is made first. Its place ahead of
    // fonts_ in the class also makes it the last of the two destroyed.
    fonts_ = std::make_unique<PdfFontSet>(*doc_);
    content_ = std::make_unique<PdfContent>(*fonts_, [this](const QImage &image) { return imageName(image); });
    catalog_ = doc_->reserve();
    pageTree_ = doc_->reserve();
    resources_ = doc_->reserve();
    graphicsState_ = doc_->reserve();
    const QRect paper = paperPoints(paperMm);
    heightPt_ = paper.height();
    // Every page object repeats this one box, whatever size the page itself carries. A4 upright
    // gives [0 0 595 842].
    mediaBox_ = "[0 0 " + QByteArray::number(paper.width()) + ' ' + QByteArray::number(paper.height()) + ']';
}

PdfFile::~PdfFile() = default;

QByteArray PdfFile::imageName(const QImage &image)
{
    // Copies of a QImage that share pixels have the same cache key, so a logo repeated on each
    // page is written once and found here afterwards.
    const auto it = images_.constFind(image.cacheKey());
    if (it != images_.cend())
        return it.value();
    const int id = writePdfImage(*doc_, image);
    // The object number makes the name unique: object 12 is named Im12. The name goes into the
    // shared resources in finish().
    const QByteArray name = "Im" + QByteArray::number(id);
    images_.insert(image.cacheKey(), name);
    imageObjects_.emplace_back(name, id);
    return name;
}

void PdfFile::add(const banding::Page &page)
{
    // The content is complete before its stream object is begun. An image that imageName() writes
    // meanwhile is an object of its own and must not land inside another.
    const QByteArrayView content = content_->write(page, heightPt_);
    const int contentId = doc_->reserve();
    doc_->stream(contentId, {}, content);
    const int pageId = doc_->reserve();
    const QByteArray body = "<</Type/Page/Parent " + QByteArray::number(pageTree_) + " 0 R/MediaBox " + mediaBox_
        + "/Resources " + QByteArray::number(resources_) + " 0 R/Contents " + QByteArray::number(contentId) + " 0 R>>";
    doc_->object(pageId, body);
    pages_.push_back(pageId);
}

bool PdfFile::finish()
{
    // A failed font does not stop the rest: the trailer is still written, and the failure shows
    // only in the result.
    const bool fontsOk = fonts_->writeAll();

    QByteArray res
        = "<</ProcSet[/PDF/Text/ImageB/ImageC]/ExtGState<</GSa " + QByteArray::number(graphicsState_) + " 0 R>>/Font<<";
    // Each font's number was reserved when it was first used, and the page contents already select
    // it by this resource name.
    for (const auto &font : fonts_->fonts())
        res += '/' + font->resourceName() + ' ' + QByteArray::number(font->objectId()) + " 0 R";
    res += ">>/XObject<<";
    for (const auto &[name, id] : imageObjects_)
        res += '/' + name + ' ' + QByteArray::number(id) + " 0 R";
    res += ">>>>";
    doc_->object(resources_, res);
    // Stroke adjustment on, as Qt's writer sets it: thin rules paint alike.
    doc_->object(graphicsState_, "<</Type/ExtGState/SA true/SM 0.02/ca 1.0/CA 1.0/AIS false/SMask/None>>");

    // Readers take the page order from this array, so it follows the order of the add() calls.
    QByteArray kids;
    for (const int id : pages_)
        kids += QByteArray::number(id) + " 0 R ";
    doc_->object(
        pageTree_, "<</Type/Pages/Kids[" + kids + "]/Count " + QByteArray::number(qsizetype(pages_.size())) + ">>");
    doc_->object(catalog_, "<</Type/Catalog/Pages " + QByteArray::number(pageTree_) + " 0 R>>");

    const int info = doc_->reserve();
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    QString zone = QStringLiteral("Z");
    // The offset is in seconds: -10800 gives -03'00' and 19800 gives +05'30'. Zero stays "Z".
    if (offset != 0)
        zone = QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+', qAbs(offset) / 3600, (qAbs(offset) / 60) % 60);
    const QByteArray date = "(D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + zone.toLatin1() + ')';
    doc_->object(info,
        "<</Title " + pdfTextString(title_) + "/Creator " + pdfTextString(QStringLiteral("R11")) + "/Producer "
            + pdfTextString(QStringLiteral("R11")) + "/CreationDate " + date + ">>");
    // The document's finish() stands first so that a font failure cannot short-circuit it.
    return doc_->finish(catalog_, info) && fontsOk;
}

} // namespace r11::pdf

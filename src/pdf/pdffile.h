#pragma once
// A PDF file of report pages written by our own writer: pages go out as they
// come (content deflated), fonts and the page tree at the end. One shared
// resource dictionary names every font and image.
#include "banding/page.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

namespace r11::pdf {

class PdfContent;
class PdfDocument;
class PdfFontSet;

class PdfFile {
public:
    PdfFile(QIODevice &device, const QString &title, const QSizeF &paperMm);
    ~PdfFile();
    PdfFile(const PdfFile &) = delete;
    PdfFile &operator=(const PdfFile &) = delete;

    void add(const banding::Page &page);
    int pageCount() const { return int(pages_.size()); }
    // Writes fonts, page tree, information and trailer; false when the device
    // refused a write or a font could not be embedded.
    bool finish();

private:
    QByteArray imageName(const QImage &image);

    std::unique_ptr<PdfDocument> doc_;
    std::unique_ptr<PdfFontSet> fonts_;
    std::unique_ptr<PdfContent> content_;
    QString title_;
    QByteArray mediaBox_;
    double heightPt_ = 0;
    int catalog_ = 0, pageTree_ = 0, resources_ = 0, graphicsState_ = 0;
    std::vector<int> pages_;
    QHash<qint64, QByteArray> images_; // by the image's cache key
    std::vector<std::pair<QByteArray, int>> imageObjects_;
};

} // namespace r11::pdf

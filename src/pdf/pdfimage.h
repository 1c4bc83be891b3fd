#pragma once
// Images of a PDF being written, as image objects: colour images in JPEG at
// Qt's writer's quality (what a reader shows is then the same), others and
// alpha masks deflated.
#include <QImage>

namespace r11::pdf {

class PdfDocument;

// Writes the image (and its mask, when it has transparency) and returns the
// image object's number, or 0 for a null image.
int writePdfImage(PdfDocument &doc, const QImage &image);

} // namespace r11::pdf

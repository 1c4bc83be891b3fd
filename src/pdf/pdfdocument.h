#pragma once
// The object layer of a PDF file: numbered objects written one after the
// other to a device, streams deflated, and the cross-reference table and
// trailer at the end. Knows nothing of pages or fonts.
#include "pdfbytes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

namespace r11::pdf {

class PdfDocument {
public:
    // `level` is libdeflate's (1 to 12), for every deflated stream.
    PdfDocument(QIODevice &device, int level);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // A number for an object written later.
    int reserve();
    // Writes an object whose body (dictionary, array, number) is `body`.
    void object(int id, QByteArrayView body);
    // Writes a stream object: `dict` holds the dictionary's entries other than
    // /Length and /Filter; the data is deflated when `deflate` is set.
    void stream(int id, QByteArrayView dict, QByteArrayView data, bool deflate = true);

    // Writes the cross-reference table and the trailer, and flushes. False
    // when the device refused a write.
    bool finish(int catalog, int info);

private:
    void begin(int id);
    void put(QByteArrayView bytes);
    void flush();
    QByteArrayView deflated(QByteArrayView data);

    QIODevice &device_;
    QByteArray pending_;
    qint64 offset_ = 0;
    bool failed_ = false;
    std::vector<qint64> offsets_ {0}; // by object number; 0 is the free head
    struct Deflater;
    std::unique_ptr<Deflater> deflater_;
    PdfBytes scratch_;
};

// A text string in UTF-16 with its byte-order mark, as PDF strings of any script are.
QByteArray pdfTextString(const QString &text);

} // namespace r11::pdf

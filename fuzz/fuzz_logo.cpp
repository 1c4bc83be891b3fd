// The logo reader on any database value. The first input byte chooses the
// form: 0 the value as it is (a bare bitmap, or any bytes), 1 the rest behind
// a correct 8-byte header, 2 behind a header whose length is off by one.
// readLogo must never fail; a picture it gives back has a size.
#include "session/routines.h"

#include <QByteArray>
#include <QImageReader>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A bitmap header may claim any size; keep what one decode may take modest.
    QImageReader::setAllocationLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QByteArray value;
    const int form = data[0] % 3;
    if (form == 0) {
        value = body;
    } else {
        uchar header[8];
        qToLittleEndian<quint16>(1, header);
        qToLittleEndian<quint16>(0x0100, header + 2);
        qToLittleEndian<quint32>(quint32(body.size() + (form == 2 ? 1 : 0)), header + 4);
        value = QByteArray(reinterpret_cast<const char *>(header), 8) + body;
    }
    const std::optional<QImage> logo = r11::session::readLogo(value);
    if (logo && (logo->isNull() || logo->width() <= 0 || logo->height() <= 0))
        std::abort();
    return 0;
}

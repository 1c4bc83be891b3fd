// Qt's PDF writer deflates every page's content stream at zlib's default
// level, and offers no setting for it. The streams are text and positioning
// operators: level 3 packs them about a fifth larger at half the cost, a sixth
// of a large run's time. A program's own definition of a library function
// comes before the library's for every library the program loads, so
// r11-report gives zlib's deflateInit_ here, for the default level only: a
// caller that names a level (the report archive does) keeps it.
#include <zlib.h>

namespace {

constexpr int kPdfStreamLevel = 3;
constexpr int kDefaultMemoryLevel = 8; // zlib's own default, as deflateInit uses it

} // namespace

extern "C" [[gnu::visibility("default")]] int deflateInit_(
    z_streamp stream, int level, const char *version, int streamSize)
{
    if (level == Z_DEFAULT_COMPRESSION)
        level = kPdfStreamLevel;
    return deflateInit2_(
        stream, level, Z_DEFLATED, MAX_WBITS, kDefaultMemoryLevel, Z_DEFAULT_STRATEGY, version, streamSize);
}

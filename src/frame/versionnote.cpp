// The library's version as an ELF note (owner "r11ph", type 1, the version
// text), so that a host reads it from the loaded image (dl_iterate_phdr over
// the PT_NOTE segments) and an administrator from the file
// (readelf -p .note.r11ph.version), without a fifth exported symbol.
#include <cstdint>

namespace {

constexpr std::uint32_t padded(std::uint32_t size)
{
    return (size + 3u) & ~3u;
}

constexpr char kOwner[] = "r11ph";
constexpr char kVersion[] = R11_VERSION;

struct VersionNote {
    std::uint32_t ownerSize = sizeof kOwner;
    std::uint32_t versionSize = sizeof kVersion;
    std::uint32_t type = 1;
    char owner[padded(sizeof kOwner)] = "r11ph";
    char version[padded(sizeof kVersion)] = R11_VERSION;
};

// A section named .note.* is a note section; "used" keeps the unreferenced object.
[[gnu::used, gnu::section(".note.r11ph.version"), gnu::aligned(4)]] const VersionNote versionNote {};

} // namespace

// Load and unload of the shared library. This object is linked last, so its
// constructor runs after every other static object of the library has been
// initialised, and its destructor before they are destroyed.
#include "frame/plugin.h"

namespace {

struct Lifetime {
    Lifetime()
    {
        try {
            r11::frame::onLoad();
        } catch (...) {
            // Nothing can be reported while loading; DBSyncXE then says the library is not initialised.
        }
    }
    ~Lifetime() { r11::frame::onUnload(); }
};

const Lifetime lifetime;

} // namespace

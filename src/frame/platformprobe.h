#pragma once
// Whether the windowing platform the library's own application object would
// start on can start. Qt ends the whole process (SIGABRT, with an English
// text) when the platform's plug-in is missing or cannot reach its display,
// and a plug-in must never end its host: the library asks first, the way Qt
// would start, and fails the call instead.
#include <QString>

namespace r11::frame {

struct PlatformChoice {
    QString platform; // as "-platform" takes it, options included; empty when none can start
    QString failure; // why none can, in Portuguese
};

// The first of the platforms QT_QPA_PLATFORM names (a list separated by ';',
// each name with its options after ':') that can start; with that variable
// unset, xcb or wayland in the order Qt takes them for the session, and
// `offscreen` when `withoutDisplay`. A platform can start when its plug-in is
// installed (QLibraryInfo's plug-in folder, QT_PLUGIN_PATH,
// QT_QPA_PLATFORM_PLUGIN_PATH) and, for xcb, an X connection to DISPLAY opens,
// and for wayland, the compositor's socket accepts one.
PlatformChoice choosePlatform(bool withoutDisplay);

} // namespace r11::frame

#pragma once
// The library's application object: the host's QApplication when it has one,
// otherwise one the library creates at DBSyncXE and deletes at unload.
//
// A QApplication cannot be a widget's parent, so the windows it "owns" (the
// search dialog, report windows) are top-level windows adopted here; whatever
// is still adopted at unload is destroyed then, because its code leaves with
// the library.
#include <QString>

class QApplication;
class QWidget;

namespace r11::frame {

// The application object, or null before there is one.
QApplication *application();

// Creates the library's own application object when the process has none.
// With no display at all (no DISPLAY, no WAYLAND_DISPLAY, no platform chosen)
// it runs on the offscreen platform. Either way Qt's own texts come in
// Brazilian Portuguese unless the host chose their language. Throws r11::Error
// when the host's application object cannot show windows.
QApplication *ensureApplication();

// True while the application object is the library's own.
bool ownsApplication();

// True while the application object is the library's own on the offscreen
// platform, chosen because the process had no display: its windows cannot be
// seen, so nobody could close a modal one.
bool withoutDisplay();

// The platform's name while the application object is the library's own on
// a platform that shows nobody its windows (offscreen, minimal: chosen with
// QT_QPA_PLATFORM, or for want of a display), else empty. A modal window
// there would wait for ever. The host's own application object is the
// host's affair: it may answer its modal windows itself, as tests do.
QString invisiblePlatform();

void adoptWindow(QWidget *window);
// Adopted windows that still exist (closed ones included: closing only hides).
int adoptedWindowCount();
void destroyAdoptedWindows();

// Destroys the adopted windows, then the library's own application object if
// it made one. The host's application object is never touched. Without any
// application object left (the host's went first) widgets can no longer be
// destroyed safely, and the adopted ones are left to the process's end.
void releaseApplication();

} // namespace r11::frame

#include "application.h"

#include "base/errors.h"
#include "qttranslation.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace r11::frame {

namespace {

// Namespace-scope rather than function-local: they must exist before the
// library's load runs, so that they are still alive when its unload runs.
QApplication *gOwnApplication = nullptr;
bool gWithoutDisplay = false;
std::vector<QPointer<QWidget>> gAdopted;

QApplication *&ownApplication()
{
    return gOwnApplication;
}
std::vector<QPointer<QWidget>> &adopted()
{
    return gAdopted;
}

void prune()
{
    auto &w = adopted();
    std::erase_if(w, [](const QPointer<QWidget> &p) { return p.isNull(); });
}

// A display to show on, or a platform the user chose.
bool platformKnown()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

QApplication *application()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

bool ownsApplication()
{
    return ownApplication() != nullptr;
}

bool withoutDisplay()
{
    return ownsApplication() && gWithoutDisplay;
}

QApplication *ensureApplication()
{
    if (QCoreApplication *existing = QCoreApplication::instance()) {
        if (auto *app = qobject_cast<QApplication *>(existing)) {
            installQtTranslations(app);
            return app;
        }
        throw Error(QStringLiteral("O programa hospedeiro tem um objeto de aplicação sem janelas (QApplication); "
                                   "a biblioteca não pode abrir as suas."));
    }
    // QApplication keeps argc and argv for its whole life, so they must outlive it.
    static char name[] = "r11ph";
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    static char *argv[] = {name, platformOption, offscreen, nullptr};
    static int argc = 0;
    argv[1] = platformOption;
    argv[2] = offscreen;
    gWithoutDisplay = !platformKnown();
    argc = gWithoutDisplay ? 3 : 1;
    ownApplication() = new QApplication(argc, argv);
    installQtTranslations(ownApplication());
    return ownApplication();
}

void adoptWindow(QWidget *window)
{
    prune();
    adopted().emplace_back(window);
}

int adoptedWindowCount()
{
    prune();
    return int(adopted().size());
}

void destroyAdoptedWindows()
{
    // Taken out first: a window's destructor may close or delete another one.
    std::vector<QPointer<QWidget>> windows;
    windows.swap(adopted());
    if (!application())
        return;
    for (QPointer<QWidget> &w : windows)
        delete w.data();
}

void releaseApplication()
{
    destroyAdoptedWindows();
    removeQtTranslations();
    delete ownApplication();
    ownApplication() = nullptr;
    gWithoutDisplay = false;
}

} // namespace r11::frame

#include "application.h"

#include "base/errors.h"
#include "platformprobe.h"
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

QString invisiblePlatform()
{
    if (!ownsApplication())
        return {};
    const QString platform = QGuiApplication::platformName();
    for (const char *invisible : {"offscreen", "minimal"})
        if (platform.compare(QLatin1String(invisible), Qt::CaseInsensitive) == 0)
            return platform;
    return {};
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
    // Qt aborts the process when its platform cannot start: asked first.
    const bool withoutAnyDisplay = !platformKnown();
    const PlatformChoice choice = choosePlatform(withoutAnyDisplay);
    if (choice.platform.isEmpty())
        throw Error(choice.failure);
    // QApplication keeps argc and argv for its whole life, so they must
    // outlive it: plain arrays, which no destructor frees before the unload.
    static char name[] = "r11ph";
    static char platformOption[] = "-platform";
    static char platform[256];
    static char *argv[] = {name, platformOption, platform, nullptr};
    static int argc = 3;
    const QByteArray platformName = choice.platform.toLocal8Bit();
    if (platformName.size() >= qsizetype(sizeof platform))
        throw Error(QStringLiteral("O nome da plataforma gráfica em QT_QPA_PLATFORM é longo demais (%1 bytes).")
                        .arg(platformName.size()));
    qstrncpy(platform, platformName.constData(), sizeof platform);
    argv[1] = platformOption;
    argv[2] = platform;
    argc = 3;
    gWithoutDisplay = withoutAnyDisplay;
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

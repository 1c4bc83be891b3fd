#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace r11::frame {

namespace {

QPointer<QTranslator> gInstalled;

// Texts of Qt's own widgets that every translation of Qt carries. When one of
// them comes back changed, the host has already installed Qt's texts in some
// language.
bool translatesQtTexts()
{
    static const struct {
        const char *context;
        const char *source;
    } probes[] = {
        {"QPlatformTheme", "Cancel"},
        {"QPrintDialog", "Print"},
        {"QWidgetTextControl", "&Copy"},
        {"QLineEdit", "&Copy"},
    };
    for (const auto &probe : probes)
        if (QCoreApplication::translate(probe.context, probe.source) != QLatin1String(probe.source))
            return true;
    return false;
}

} // namespace

bool installQtTranslations(QCoreApplication *app)
{
    if (!app)
        return false;
    if (gInstalled)
        return true;
    if (translatesQtTexts())
        return false;
    // Parented to the application object: it goes with it when that is ours.
    auto *translator = new QTranslator(app);
    // qt_pt_BR names the modules' catalogues (qtbase_pt_BR, ...) and loads them with it.
    if (!translator->load(QStringLiteral("qt_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    gInstalled = translator;
    return true;
}

void removeQtTranslations()
{
    // Its destructor takes it off the application object.
    delete gInstalled.data();
}

} // namespace r11::frame

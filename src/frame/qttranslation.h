#pragma once
// Qt's own texts (the print dialog, standard buttons, the text boxes' context
// menus) in Brazilian Portuguese, like the library's windows around them.
class QCoreApplication;

namespace r11::frame {

// Installs Qt's Brazilian Portuguese translations on app, unless app already
// translates Qt's own texts: a host's choice of language is never replaced.
// Does nothing once ours are in place. True when ours were installed now or
// before; false when the host's are kept or the translation files are missing.
bool installQtTranslations(QCoreApplication *app);

// Takes ours off again. The host's application object outlives the library,
// and a language the host never chose must not stay behind.
void removeQtTranslations();

} // namespace r11::frame

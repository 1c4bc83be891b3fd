/*
 * Puts a filter in front of Qt's message handler: it judges by type and category, and what passes
 * goes to the handler that was there before.
 */
#include "qtmessages.h"

#include <QString>
#include <QtGlobal>
#include <cstring>

namespace r11::tools {

namespace {

QtMessageHandler previous = nullptr;

bool ownCategory(const char *category)
{
    return category && (std::strcmp(category, "r11") == 0 || std::strncmp(category, "r11.", 4) == 0);
}

void dropQtMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && !ownCategory(context.category))
        return;
    previous(type, context, message);
}

} // namespace

void keepOnlyOwnMessages()
{
    // A second install would make `previous` the filter itself, which would then call itself
    // without end.
    if (!previous)
        previous = qInstallMessageHandler(dropQtMessages);
}

} // namespace r11::tools

/*
 * Drops one Qt warning, known by its opening words, and chains everything else to the handler
 * found at installation.
 */
#include "runtimefolder.h"

#include <QString>
#include <QtGlobal>

namespace r11::tools {

namespace {

QtMessageHandler previous = nullptr;

void dropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    previous(type, context, message);
}

} // namespace

void quietRuntimeFolderWarning()
{
    // Installed once only: a second time, `previous` would be this very filter.
    if (!previous)
        previous = qInstallMessageHandler(dropRuntimeFolderWarning);
}

} // namespace r11::tools

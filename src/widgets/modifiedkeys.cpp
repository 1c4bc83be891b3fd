#include "modifiedkeys.h"

#include "messages.h"

#include <QKeyEvent>

namespace r11::widgets {

bool refuseModifiedLetter(QKeyEvent *event)
{
    // Ctrl's letters come as control characters, which no box types; Alt's
    // and Meta's come as the letter itself.
    if (!(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) || event->text().isEmpty()
        || !event->text().at(0).isPrint())
        return false;
    beep();
    event->accept();
    return true;
}

} // namespace r11::widgets

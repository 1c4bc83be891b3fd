#pragma once
// A letter typed with Alt or Meta held is the key of a command (an access
// key), never text: where no command takes it, a box beeps and types nothing,
// as the platform's own boxes do.
class QKeyEvent;

namespace r11::widgets {

// True when the event is such a key; it is then refused (accepted, a beep).
bool refuseModifiedLetter(QKeyEvent *event);

} // namespace r11::widgets

#pragma once
// A headless tool speaks to its user in its own words only: Portuguese
// lines, one for each thing that went wrong. Qt's own messages (a font
// without OpenType tables for a script, the runtime folder Qt takes when
// XDG_RUNTIME_DIR is unset, a driver's notes) are in English and about Qt's
// insides; among the tool's lines they would make a scheduled run look
// failed. A fatal one still says why before the process ends.
namespace r11::tools {

// From now to the end of the process, only messages of the categories "r11"
// and "r11.*" and fatal ones reach standard error; the rest of Qt's are dropped.
void keepOnlyOwnMessages();

} // namespace r11::tools

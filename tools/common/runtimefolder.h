#pragma once
// Run without XDG_RUNTIME_DIR (from cron, after su), Qt takes the fallback
// folder /tmp/runtime-<user> at the start of every GUI application and says
// so on standard error, in English. The fallback is what a tool wants; the
// line would only stand among the tool's own messages (Portuguese, one line
// each) and make a scheduled run look failed.
namespace r11::tools {

// Drops that one warning, from now to the end of the process; every other
// message goes where it went before.
void quietRuntimeFolderWarning();

} // namespace r11::tools

#pragma once
// --version of every program: "<program> <version>" on standard output. The
// version is the project's (R11_VERSION, from CMake), the same as the plug-in's.
#include "outputdevice.h"

#include <cstdio>
#include <cstring>

namespace r11::tools {

// -1 when the command line does not ask for the version; otherwise the
// version is printed and this is the exit code (1 if it could not be written).
inline int answerVersion(int argc, char **argv, const char *program)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            const QByteArray line = QByteArray(program) + ' ' + R11_VERSION + '\n';
            return writeAll(1, line.constData(), line.size()) == 0 ? 0 : 1;
        }
    }
    return -1;
}

} // namespace r11::tools

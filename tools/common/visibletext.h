#pragma once
// Messages of the tools are one line each, and what a user typed is shown as
// it is: a tab inside a lot number must not look like a blank, and a file
// name that is not UTF-8 must not look like another name. Control characters
// and line or paragraph separators become C escapes (\t, \n, \r, \xHH for
// the other ASCII controls, \uHHHH beyond ASCII); a byte of a name that is no
// part of UTF-8 becomes \xHH.
#include <QByteArray>
#include <QString>

namespace r11::tools {

QString visibleText(const QString &text);
QString visibleName(const QByteArray &bytes);

// True when the bytes are UTF-8 and so come back unchanged from a QString.
bool isUtf8(const QByteArray &bytes);

// "program: message" and a line end on standard error.
void printFailure(const char *program, const QString &message);

} // namespace r11::tools

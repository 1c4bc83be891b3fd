#pragma once
// Command lines as the system hands them over. A file name on Linux is bytes
// and need not be UTF-8, so names stay bytes; text options are checked to be
// text. Every option may be given once: a second one is refused rather than
// silently winning. Numbers are finite: "nan" and "inf" are no numbers here.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace r11::tools {

// argv without the program name.
QList<QByteArray> rawArguments(int argc, char **argv);

// The argument as text; throws r11::Error naming `what` when it is not UTF-8.
QString textArgument(const QByteArray &bytes, const QString &what);

// A number in the C locale's notation ("12", "-3.5"); throws r11::Error with
// "<option>: '<text>' <problem>" when it is not a finite number.
double finiteNumber(const QString &option, const QString &text, const QString &problem);

// Refuses an option seen before.
class OnceOnly {
public:
    void check(const QString &option);

private:
    QSet<QString> seen_;
};

} // namespace r11::tools

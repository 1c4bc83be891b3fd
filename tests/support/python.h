#pragma once
// Python 3 as an independent reader of what the tests write (openpyxl reads
// the workbooks).
#include <QProcess>
#include <QString>
#include <QStringList>

namespace r11::test {

// The standard output of `python3 -c script arguments...`; when it fails,
// "python3 failed: " and its standard error instead.
inline QString pythonOutput(const QString &script, const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace r11::test

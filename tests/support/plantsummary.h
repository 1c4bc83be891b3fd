#pragma once
// What `r11-plantdb create` says of the plant it made, read by the tests.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace r11::test {

// The first production line that carries carcasses ("Abates nas linhas 1,
// 2, ..."); empty when the summary names none.
inline QByteArray firstSlaughterLine(const QByteArray &createSummary)
{
    static const QRegularExpression lines(QStringLiteral("Abates nas linhas (\\d+)"));
    return lines.match(QString::fromUtf8(createSummary)).captured(1).toUtf8();
}

} // namespace r11::test

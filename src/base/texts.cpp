/*
 * Turns values into display text and trims typed text. displayText() picks the form by the
 * variant's type, sending floating-point numbers through generalNumberText() and dates through the
 * shared format settings, so a change to those settings shows from the next call on.
 */
#include "texts.h"

#include "formatsettings.h"

#include <QDateTime>
#include <cmath>

namespace r11 {

QString generalNumberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Qt's 'g' switches to an exponent exactly where the general format does
    // (below 10^-4 written as 0,0000x and from 10^15 on); only its spelling
    // of the exponent differs.
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // toInt() drops the plus sign and leading zeros: "1e+15" becomes "1E15", and "1.5e-07"
        // becomes "1.5E-7".
        const int exponent = text.mid(e + 1).toInt();
        text = text.left(e) + QLatin1Char('E') + QString::number(exponent);
    }
    return text.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
}

QString displayText(const QVariant &value)
{
    // Checked before the type, since a null integer would otherwise read as "0".
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar: return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: return generalNumberText(value.toDouble());
    case QMetaType::QDate: return formatSettings().formatDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const QString date = formatSettings().formatDate(dt.date());
        // Midnight is tested to the millisecond, so half a second past it still shows " 00:00:00".
        return dt.time().msecsSinceStartOfDay() == 0 ? date : date + dt.time().toString(QStringLiteral(" hh:mm:ss"));
    }
    default: return value.toString();
    }
}

QString trimBlanksAndControls(const QString &text)
{
    // Text made only of blanks ends with begin equal to end and gives an empty result. A no-break
    // space, U+00A0, is above the bound and stays.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace r11

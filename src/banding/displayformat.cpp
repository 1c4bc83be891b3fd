/*
 * Turns values into printed text following a display pattern. The constructor parses the pattern
 * once, into numeric sections or a Qt date pattern, and format() then picks the route by the
 * value's type. Values that do not suit the pattern fall back to displayText(). Separators come
 * from formatSettings(): those of numbers are read at each formatting, that of dates when the
 * pattern is translated.
 */
#include "displayformat.h"

#include "base/formatsettings.h"
#include "base/texts.h"

#include <QDateTime>
#include <cmath>

namespace r11::banding {

namespace {

// The first non-letter of the short date format, so "dd.MM.yyyy" gives a dot; a format made only
// of letters falls back to a slash.
QChar dateSeparator()
{
    for (const QChar c : formatSettings().shortDateFormat)
        if (!c.isLetter())
            return c;
    return QLatin1Char('/');
}

bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

// Turns a date pattern of the library's style into a Qt pattern, quoting
// every literal so that Qt reads none of it as a field.
QString toQtDatePattern(const QString &pattern)
{
    // Literals pile up across runs and are flushed only before a field or at the end. Two quoted
    // pieces side by side would put two apostrophes together, which Qt reads as a literal
    // apostrophe. With a slash as separator, "dd/mm/yyyy hh:nn" becomes "dd'/'MM'/'yyyy'
    // 'hh':'mm": here m is the month and n the minute, while Qt tells them apart by case.
    QString out;
    QString literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        out += QLatin1Char('\'') + QString(literal).replace(QLatin1String("'"), QLatin1String("''"))
            + QLatin1Char('\'');
        literal.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i).toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == c)
            ++run;
        QString field;
        if (c == QLatin1Char('d'))
            field = QString(std::min<qsizetype>(run, 4), QLatin1Char('d'));
        else if (c == QLatin1Char('m'))
            field = QString(std::min<qsizetype>(run, 4), QLatin1Char('M'));
        else if (c == QLatin1Char('y'))
            field = run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        else if (c == QLatin1Char('h'))
            field = QString(std::min<qsizetype>(run, 2), QLatin1Char('h'));
        else if (c == QLatin1Char('n'))
            field = QString(std::min<qsizetype>(run, 2), QLatin1Char('m'));
        else if (c == QLatin1Char('s'))
            field = QString(std::min<qsizetype>(run, 2), QLatin1Char('s'));
        if (!field.isEmpty()) {
            flushLiteral();
            out += field;
        } else {
            for (qsizetype k = 0; k < run; ++k)
                literal += pattern.at(i + k) == QLatin1Char('/') ? dateSeparator() : pattern.at(i + k);
        }
        i += run;
    }
    flushLiteral();
    return out;
}

// One d, m or y in either case is enough; "hh:nn" has none and returns false.
bool looksLikeDatePattern(const QString &pattern)
{
    for (const QChar c : pattern) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('d') || l == QLatin1Char('y') || l == QLatin1Char('m'))
            return true;
    }
    return false;
}

} // namespace

DisplayFormat::DisplayFormat(const QString &pattern) : pattern_(pattern)
{
    if (pattern.isEmpty())
        return;
    // Digit placeholders are tested first, so a pattern holding 0 or # is numeric even if it also
    // contains date letters.
    if (pattern.contains(QLatin1Char('0')) || pattern.contains(QLatin1Char('#'))) {
        numeric_ = true;
        // The split keeps empty parts and yields at least one, so formatNumber() can rely on a
        // first section.
        for (const QString &part : pattern.split(QLatin1Char(';')))
            sections_.push_back(parseSection(part));
    } else if (looksLikeDatePattern(pattern)) {
        dated_ = true;
        qtDatePattern_ = toQtDatePattern(pattern);
    }
}

// Text before the first placeholder becomes the prefix, and any later literal the suffix, even one
// between digits. "#,##0.00 kg" gives grouping, one minimum integer digit, two decimals, both
// required, and the suffix " kg".
DisplayFormat::Section DisplayFormat::parseSection(const QString &text)
{
    Section s;
    bool inDecimals = false;
    bool seenDigit = false;
    // Null outside quotes; inside, it holds the opening character, so the other kind of quote is
    // plain text.
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (seenDigit ? s.suffix : s.prefix) += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            s.hasDigits = true;
            if (inDecimals) {
                ++s.decimals;
                if (c == QLatin1Char('0'))
                    s.minDecimals = s.decimals;
            } else if (c == QLatin1Char('0')) {
                ++s.minIntegerDigits;
            }
        } else if (c == QLatin1Char(',') && !inDecimals) {
            s.grouping = true;
        } else if (c == QLatin1Char('.') && !inDecimals) {
            inDecimals = true;
        } else {
            (seenDigit ? s.suffix : s.prefix) += c;
        }
    }
    return s;
}

QString DisplayFormat::formatSection(const Section &s, double absValue)
{
    // An empty section prints nothing: with "0;;-", negatives are blank and zero shows a dash.
    if (!s.hasDigits)
        return s.prefix + s.suffix;
    QString digits = QString::number(absValue, 'f', s.decimals);
    qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    while (fraction.size() > s.minDecimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // With "#.##", 0.5 prints no leading zero.
    if (integer == QLatin1String("0") && s.minIntegerDigits == 0)
        integer.clear();
    while (integer.size() < s.minIntegerDigits)
        integer.prepend(QLatin1Char('0'));
    if (s.grouping && integer.size() > 3) {
        const QChar sep = formatSettings().thousandSeparator;
        QString grouped;
        grouped.reserve(integer.size() + integer.size() / 3);
        // The lead is the short first group: 1234567 has lead 1, so separators go before indexes 1
        // and 4.
        const qsizetype lead = integer.size() % 3;
        for (qsizetype i = 0; i < integer.size(); ++i) {
            if (i > 0 && (i - lead) % 3 == 0)
                grouped += sep;
            grouped += integer.at(i);
        }
        integer = grouped;
    }
    QString out = s.prefix + integer;
    if (!fraction.isEmpty())
        out += formatSettings().decimalSeparator + fraction;
    return out + s.suffix;
}

// Sections are positive, negative, zero. Zero is tested before rounding, so 0.001 still uses the
// first section.
QString DisplayFormat::formatNumber(double value) const
{
    const Section &positive = sections_.front();
    if (sections_.size() >= 3 && value == 0)
        return formatSection(sections_[2], 0);
    if (value < 0) {
        // A negative section receives the absolute value and must supply its own sign or brackets.
        if (sections_.size() >= 2)
            return formatSection(sections_[1], -value);
        // The minus goes before the prefix too. With "0.00", -0.001 gives "0.00", which has no
        // digit from 1 to 9 and stays unsigned.
        const QString text = formatSection(positive, -value);
        // A value that rounds to zero shows no sign.
        for (const QChar c : text)
            if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
                return QLatin1Char('-') + text;
        return text;
    }
    return formatSection(positive, value);
}

QString DisplayFormat::formatDate(const QDate &date, const QTime &time) const
{
    if (time.msecsSinceStartOfDay() == 0 || !qtDatePattern_.contains(QLatin1Char('h'))) {
        // Keeps the last date's text so that a run of equal dates is formatted once; a null text
        // forces formatting even if the dates match.
        if (date != lastDate_ || lastDateText_.isNull()) {
            lastDate_ = date;
            lastDateText_ = date.toString(qtDatePattern_);
        }
        return lastDateText_;
    }
    return QDateTime(date, time).toString(qtDatePattern_);
}

QString DisplayFormat::format(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return {};
    const int type = value.typeId();
    if (numeric_) {
        if (isNumberType(type))
            return formatNumber(value.toDouble());
        if (type == QMetaType::QString) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            if (ok)
                return formatNumber(d);
        }
    } else if (dated_) {
        if (type == QMetaType::QDate)
            return formatDate(value.toDate(), QTime(0, 0));
        if (type == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return formatDate(dt.date(), dt.time());
        }
    }
    return displayText(value);
}

} // namespace r11::banding

/*
 * Turns SQLite argument values into text, works on that text and hands it back to SQLite as UTF-8.
 * registerAll binds the callbacks to their SQL names. They read arguments through valueText, when
 * Qt has to format or change case, or through appendValue, when bytes are only joined or cut; both
 * spell floats with numberText. Results leave through resultText or resultUtf8, so no callback
 * ever returns an empty string. formatNumber and formatDate do the work of the two-argument
 * toChar, which turns the errors they throw into SQL errors.
 */
#include "builtins.h"

#include "base/errors.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace r11::plantdb::Builtins {

namespace {

void resultText(sqlite3_context *ctx, const QString &text)
{
    if (text.isEmpty()) {
        sqlite3_result_null(ctx); // the empty text is null
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because utf8 is gone once
    // this function returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString valueText(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return numberText(sqlite3_value_double(v));
    default: return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

// Runs once or more per report row: texts are joined and cut as the UTF-8
// bytes that SQLite holds, without a round trip through UTF-16.
void appendValue(QByteArray &out, sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    // A null adds nothing, so joining 'a', null and 'b' gives "ab", where SQLite's own || would
    // give null.
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: out += QByteArray::number(sqlite3_value_int64(v)); return;
    case SQLITE_FLOAT: out += numberText(sqlite3_value_double(v)).toUtf8(); return;
    default: out.append(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

void resultUtf8(sqlite3_context *ctx, const char *text, qsizetype size)
{
    if (size == 0)
        sqlite3_result_null(ctx); // the empty text is null
    else
        sqlite3_result_text(ctx, text, int(size), SQLITE_TRANSIENT);
}

void concat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    QByteArray out;
    for (int i = 0; i < argc; ++i)
        appendValue(out, argv[i]);
    resultUtf8(ctx, out.constData(), out.size());
}

// Byte offset of the character `index` (0-based) of a UTF-8 text; its size when there is no such character.
qsizetype utf8Offset(const QByteArray &text, qint64 index)
{
    qint64 seen = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if ((uchar(text.at(at)) & 0xC0) == 0x80)
            continue; // a continuation byte
        // Tested on lead bytes only, so a cut never falls inside a character. In "aç" (bytes 61 C3
        // A7) index 1 gives offset 1, and index 2 gives 3, the size, which substr uses as its end.
        if (seen == index)
            return at;
        ++seen;
    }
    return text.size();
}

qint64 utf8Length(const QByteArray &text)
{
    qint64 n = 0;
    for (const char c : text)
        n += (uchar(c) & 0xC0) != 0x80;
    return n;
}

// SUBSTR(text, start [, length]): start 0 counts as 1, a negative start counts from the end.
void substr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // A null in any argument, the length included, makes the whole result null.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    QByteArray text;
    appendValue(text, argv[0]);
    const qint64 size = utf8Length(text);
    qint64 start = qint64(std::trunc(sqlite3_value_double(argv[1])));
    if (start == 0)
        start = 1;
    // Maps -1 to the last character. For SUBSTR('abcdef', -3, 2) the start becomes 6 - 3 + 1 = 4,
    // the length min(3, 2) = 2, and byte offsets 3 to 5 give "de".
    if (start < 0)
        start = size + start + 1;
    // Also catches a negative start that reaches before the text (-7 on six characters gives 0)
    // and an empty text, whose size of 0 is below every start.
    if (start < 1 || start > size) {
        sqlite3_result_null(ctx);
        return;
    }
    qint64 length = size - start + 1;
    if (argc > 2) {
        const double l = std::trunc(sqlite3_value_double(argv[2]));
        if (l < 1) {
            sqlite3_result_null(ctx);
            return;
        }
        length = std::min<qint64>(length, qint64(l));
    }
    const qsizetype from = utf8Offset(text, start - 1);
    const qsizetype to = utf8Offset(text, start - 1 + length);
    resultUtf8(ctx, text.constData() + from, to - from);
}

// Text that reads as a number counts as one: '12.5' sets out to 12.5. For 'abc', null or a blob it
// returns false and leaves out untouched.
bool isNumeric(sqlite3_value *v, double &out)
{
    const int type = sqlite3_value_numeric_type(v);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return false;
    out = sqlite3_value_double(v);
    return true;
}

void toChar(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite calls this from C code, which a C++ exception must not cross, so an Error ends here
    // as the statement's error message.
    try {
        if (argc == 1) {
            resultText(ctx, valueText(argv[0]));
            return;
        }
        const QString format = valueText(argv[1]);
        double number = 0;
        // Real numbers skip the date test. Text is held back because it may be a date, and is
        // tried as a number only after it fails to parse as one.
        if (sqlite3_value_type(argv[0]) != SQLITE_TEXT && isNumeric(argv[0], number)) {
            resultText(ctx, formatNumber(number, format));
            return;
        }
        const QString text = valueText(argv[0]);
        if (QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid())
            resultText(ctx, formatDate(text, format));
        else if (isNumeric(argv[0], number))
            resultText(ctx, formatNumber(number, format));
        else
            throw Error(QStringLiteral("TO_CHAR: valor não é número nem data: %1").arg(text));
    } catch (const Error &e) {
        const QByteArray m = e.message().toUtf8();
        sqlite3_result_error(ctx, m.constData(), int(m.size()));
    }
}

void changeCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The user data is only a flag: registerAll passes a non-null pointer for UPPER and null for
    // LOWER.
    const bool upper = sqlite3_user_data(ctx) != nullptr;
    const QString text = valueText(argv[0]);
    resultText(ctx, upper ? text.toUpper() : text.toLower());
}

void add(sqlite3 *db, const char *name, int args, void *data, void (*fn)(sqlite3_context *, int, sqlite3_value **))
{
    // SQLITE_DETERMINISTIC promises the same answer for the same arguments, so a callback added
    // here must not depend on time, settings or earlier calls.
    sqlite3_create_function_v2(db, name, args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, data, fn, nullptr, nullptr, nullptr);
}

} // namespace

QString numberText(double value)
{
    // NaN fails both comparisons and so falls through to the last choice.
    if (std::isnan(value) || std::isinf(value))
        return value > 0 ? QStringLiteral("~") : value < 0 ? QStringLiteral("-~") : QStringLiteral("NaN");
    // The bound keeps the cast within qint64, whose limit is about 9.22e18. Negative zero also
    // comes out as "0" this way.
    if (value == std::trunc(value) && std::fabs(value) < 1e18)
        return QString::number(qint64(value));
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3", and ".3" after
    // the last step.
    QString s = QString::number(value, 'g', 15);
    // Very large or small values would show an exponent, so they are written out in full. 1e18
    // gets twenty decimal zeros; trimming stops at the point, which goes next, so the integer's
    // own zeros stay.
    if (s.contains(QLatin1Char('e'))) {
        s = QString::number(value, 'f', 20);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

// Works in two passes over the format: the first counts digit positions and rejects what it can't
// handle, the second lays the rounded digits into the integer positions.
QString formatNumber(double value, const QString &format)
{
    QString f = format.toUpper();
    const bool fm = f.startsWith(QLatin1String("FM"));
    if (fm)
        f.remove(0, 2);
    int intDigits = 0, fracDigits = 0, firstZero = -1;
    bool point = false;
    for (QChar c : f) {
        if (c == QLatin1Char('0') || c == QLatin1Char('9')) {
            if (point) {
                ++fracDigits;
            } else {
                // Remembers how many integer positions precede the first '0'; from there on, empty
                // positions print zeros instead of blanks.
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = intDigits;
                ++intDigits;
            }
        } else if (c == QLatin1Char('.') || c == QLatin1Char('D')) {
            if (point)
                throw Error(QStringLiteral("Formato numérico inválido: %1").arg(format));
            point = true;
        } else if ((c != QLatin1Char(',') && c != QLatin1Char('G')) || point) {
            // Reached for a group separator after the decimal point too, so the layout loop below
            // can stop at the point and append the decimals as they are.
            throw Error(QStringLiteral("Formato numérico não suportado: %1").arg(format));
        }
    }
    if (intDigits + fracDigits == 0)
        throw Error(QStringLiteral("Formato numérico inválido: %1").arg(format));

    // Rounding comes before the width check because it can add a digit: 999.6 with "990" becomes
    // "1000", which no longer fits and gives "####".
    const QString digits = QString::number(std::fabs(value), 'f', fracDigits);
    const QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString fracPart = digits.section(QLatin1Char('.'), 1);
    // Looks at the rounded digits, so -0.001 with "0.00" prints without a minus sign.
    const bool negative = value < 0 && std::any_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c >= QLatin1Char('1') && c <= QLatin1Char('9');
    });
    // A zero integer part prints no digit when there are decimals (".50"), one otherwise ("0").
    const QString significant = intPart == QLatin1String("0") && fracDigits > 0 ? QString() : intPart;
    if (significant.size() > intDigits)
        return QString(f.size() + 1, QLatin1Char('#'));

    // Integer positions from left to right: a digit of the value, else a zero
    // from the first '0' of the format on, else a blank.
    QString body;
    int position = 0;
    bool printed = false;
    for (QChar c : f) {
        if (c == QLatin1Char('.') || c == QLatin1Char('D'))
            break;
        if (c == QLatin1Char(',') || c == QLatin1Char('G')) {
            // A separator before the first printed digit becomes a blank, which keeps the width.
            body += printed ? QLatin1Char(',') : QLatin1Char(' ');
            continue;
        }
        // Aligns the digits to the right; a negative index is a position left of the value. With
        // "9G990D00", 1234.5 gives " 1,234.50", and 0.5 has no integer digit, so only the '0'
        // position prints: "0.50" after five blanks.
        const int index = int(significant.size()) - (intDigits - position);
        QChar out = QLatin1Char(' ');
        if (index >= 0)
            out = significant.at(index);
        else if (firstZero >= 0 && position >= firstZero)
            out = QLatin1Char('0');
        printed = printed || out != QLatin1Char(' ');
        body += out;
        ++position;
    }
    if (point)
        body += QLatin1Char('.') + fracPart;
    // The sign stands just before the first character printed; a blank for plus.
    int first = 0;
    while (first < body.size() && body.at(first) == QLatin1Char(' '))
        ++first;
    // The sign always takes one place, so the result is one longer than the format without FM: -5
    // with "990" has the body "  5" and gives "  -5".
    QString text = body.left(first) + (negative ? QLatin1Char('-') : QLatin1Char(' ')) + body.mid(first);
    return fm ? text.trimmed() : text;
}

// Expects text in the pattern below, which toChar has already checked. An unparsable date would
// make Qt return empty strings, and the format's elements would vanish from the result.
QString formatDate(const QString &canonical, const QString &format)
{
    const QDateTime dt = QDateTime::fromString(canonical, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString f = format.toUpper();
    QString out;
    for (int i = 0; i < f.size();) {
        auto take = [&](const char *element, const QString &value) {
            const QLatin1String e(element);
            if (f.mid(i, e.size()) != e)
                return false;
            out += value;
            i += int(e.size());
            return true;
        };
        // Order matters: YYYY must be tried before YY and HH24 before HH, or the shorter element
        // would match first and leave the rest as literal text. The chain stops at the first
        // match, so one pass consumes one element.
        if (take("YYYY", dt.toString(QStringLiteral("yyyy"))) || take("YY", dt.toString(QStringLiteral("yy")))
            || take("MM", dt.toString(QStringLiteral("MM"))) || take("MI", dt.toString(QStringLiteral("mm")))
            || take("DD", dt.toString(QStringLiteral("dd"))) || take("HH24", dt.toString(QStringLiteral("HH")))
            || take("HH", dt.toString(QStringLiteral("hh ap")).left(2))
            || take("SS", dt.toString(QStringLiteral("ss"))))
            continue;
        // Literals come from the original format, not the uppercased copy, and so keep their case.
        out += format.at(i++);
    }
    return out;
}

void registerAll(sqlite3 *db)
{
    // Static because SQLite keeps the pointer for as long as the function is registered. Only its
    // being non-null matters, not the value 1.
    static int upperTag = 1;
    // -1 accepts any number of arguments; the others are registered once for each count they
    // support, so SQLite itself rejects a call with another count.
    add(db, "R11_CONCAT", -1, nullptr, concat);
    add(db, "R11_SUBSTR", 2, nullptr, substr);
    add(db, "R11_SUBSTR", 3, nullptr, substr);
    add(db, "R11_TO_CHAR", 1, nullptr, toChar);
    add(db, "R11_TO_CHAR", 2, nullptr, toChar);
    add(db, "UPPER", 1, &upperTag, changeCase);
    add(db, "LOWER", 1, nullptr, changeCase);
    // SQLite's LIKE ignores the case of ASCII letters by default; this setting belongs to the
    // connection, so each new one needs it.
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
}

} // namespace r11::plantdb::Builtins

/*
 * Turns a column's declared type text into a source type with precision and scale, and from those
 * picks the type its values are delivered in. describeDeclaredType parses the text and ends by
 * calling mapType, which walks one constant rule table and returns the first match. Code that
 * already has precision and scale from a driver can call mapType directly. The one thing kept
 * between calls is the compiled number pattern.
 */
#include "fieldtype.h"

#include <QRegularExpression>

namespace r11::data {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Unknown: return QStringLiteral("Unknown");
    case FieldType::String: return QStringLiteral("String");
    case FieldType::SByte: return QStringLiteral("SByte");
    case FieldType::Int16: return QStringLiteral("Int16");
    case FieldType::Int32: return QStringLiteral("Int32");
    case FieldType::Int64: return QStringLiteral("Int64");
    case FieldType::Bcd: return QStringLiteral("Bcd");
    case FieldType::FmtBcd: return QStringLiteral("FmtBcd");
    case FieldType::Double: return QStringLiteral("Double");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::DateTimeStamp: return QStringLiteral("DateTimeStamp");
    case FieldType::Blob: return QStringLiteral("Blob");
    }
    return {};
}

namespace {

struct MappingRule {
    FieldType source;
    int minPrecision, maxPrecision; // -1: open bound
    int minScale, maxScale;
    FieldType target;
};

// Each target holds every whole number of its digit range: 99 fits 8 bits, 9999 fits 16 and
// 99999999 fits 32. NUMBER(9,0) is past the last Bcd rule and so stays Bcd.
constexpr MappingRule kRules[] = {
    {FieldType::FmtBcd, 0, 38, 1, 38, FieldType::Double},
    {FieldType::Bcd, 0, 2, 0, 0, FieldType::SByte},
    {FieldType::Bcd, 3, 4, 0, 0, FieldType::Int16},
    {FieldType::Bcd, 5, 8, 0, 0, FieldType::Int32},
    {FieldType::DateTime, -1, -1, -1, -1, FieldType::DateTimeStamp},
};

bool inRange(int value, int lo, int hi)
{
    return (lo < 0 || value >= lo) && (hi < 0 || value <= hi);
}

} // namespace

// NUMBER(4,0) arrives as Bcd, 4, 0: the 0 to 2 rule fails, the 3 to 4 rule gives Int16.
// NUMBER(9,2) arrives as FmtBcd and becomes Double through the first rule.
FieldType mapType(FieldType source, int precision, int scale)
{
    for (const MappingRule &rule : kRules) {
        if (rule.source != source)
            continue;
        const bool precisionOk = precision == 0 || inRange(precision, rule.minPrecision, rule.maxPrecision);
        const bool scaleOk = scale < 0 || inRange(scale, rule.minScale, rule.maxScale);
        if (precisionOk && scaleOk)
            return rule.target;
    }
    return source;
}

ColumnInfo describeDeclaredType(const QString &name, const QString &declared)
{
    ColumnInfo info;
    info.name = name;
    const QString decl = declared.trimmed().toUpper();
    static const QRegularExpression number(
        QStringLiteral(R"(^(NUMBER|NUMERIC|DECIMAL)\s*(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?$)"));
    // The pattern is anchored at both ends and tested on trimmed upper-case text, so a number type
    // written in another form falls through to the substring tests below.
    if (decl.isEmpty()) {
        info.sourceType = FieldType::Unknown;
    } else if (const auto m = number.match(decl); m.hasMatch()) {
        if (m.captured(2).isEmpty()) {
            // A NUMBER without precision is reported as precision 0, scale -127.
            info.sourceType = FieldType::FmtBcd;
            info.precision = 0;
            info.scale = -127;
        } else {
            info.precision = m.captured(2).toInt();
            info.scale = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
            // Only a scale of exactly 0 counts as a whole number; NUMBER(5,-2) goes to FmtBcd, and
            // its negative scale then lets it through to Double.
            info.sourceType = info.scale == 0 ? FieldType::Bcd : FieldType::FmtBcd;
        }
    } else if (decl.startsWith(QLatin1String("DATE")) || decl.startsWith(QLatin1String("TIMESTAMP"))) {
        info.sourceType = FieldType::DateTime;
    } else if (decl.contains(QLatin1String("CHAR")) || decl.contains(QLatin1String("TEXT"))
        || decl.contains(QLatin1String("CLOB"))) {
        info.sourceType = FieldType::String;
    } else if (decl.contains(QLatin1String("BLOB")) || decl.contains(QLatin1String("RAW"))) {
        info.sourceType = FieldType::Blob;
    } else if (decl.contains(QLatin1String("INT"))) {
        info.sourceType = FieldType::Int64;
    } else if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("FLOA"))
        || decl.contains(QLatin1String("DOUB"))) {
        info.sourceType = FieldType::Double;
    } else {
        info.sourceType = FieldType::Unknown;
    }
    // Unknown has no rule and stays Unknown, which leaves the choice to the column's first
    // non-null value when rows are converted.
    info.type = mapType(info.sourceType, info.precision, info.scale);
    return info;
}

} // namespace r11::data

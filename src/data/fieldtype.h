#pragma once
// Column types as the driver reports them, and the connection's own
// type-mapping rules that decide the type in which values reach datasets.
#include <QString>

namespace r11::data {

enum class FieldType {
    Unknown,
    String,
    SByte, // signed 8-bit integer
    Int16,
    Int32,
    Int64,
    Bcd, // decimal kept as decimal (whole numbers of more than 8 digits)
    FmtBcd, // arbitrary-precision decimal
    Double,
    DateTime,
    DateTimeStamp,
    Blob,
};

QString fieldTypeName(FieldType type);

// The five mapping rules, tried in order; a column no rule takes keeps its type.
// Precision 0 passes every precision range; a negative scale passes every scale range.
FieldType mapType(FieldType source, int precision, int scale);

struct ColumnInfo {
    QString name; // output name as the database gives it
    FieldType sourceType = FieldType::Unknown;
    int precision = 0;
    int scale = 0;
    FieldType type = FieldType::Unknown; // after mapType
};

// Describes a column from its declared type text: "NUMBER(4,0)", "NUMBER(9,2)",
// "NUMBER" (precision 0, scale -127), "DATE", "VARCHAR2(60)", "BLOB". An empty
// declaration (an expression) gives Unknown; the value then decides.
ColumnInfo describeDeclaredType(const QString &name, const QString &declared);

} // namespace r11::data

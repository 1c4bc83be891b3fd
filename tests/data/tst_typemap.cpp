/*
 * Checks how a declared column type turns into the field type that is delivered to the program.
 * One table goes through describeDeclaredType(), which reads the declaration's text and gives both
 * a source type and a delivered type. The other calls mapType() with a source type, precision and
 * scale, which reaches combinations such as a negative scale. Many rows sit beside a limit, so a
 * rule whose range moves by one shows up here.
 */
#include "data/fieldtype.h"

#include <QTest>

using r11::data::FieldType;

class tst_TypeMap : public QObject {
    Q_OBJECT
private slots:
    void declaredTypes_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<FieldType>("source");
        QTest::addColumn<FieldType>("delivered");
        // With scale 0 the precision decides the size: 2 gives a byte, 3 and 4 give 16 bits, 8
        // gives 32 bits, and 9 is already left as it was.
        QTest::newRow("NUMBER(2,0) is a signed byte") << "NUMBER(2,0)" << FieldType::Bcd << FieldType::SByte;
        QTest::newRow("NUMBER(4,0) is a 16-bit integer") << "NUMBER(4,0)" << FieldType::Bcd << FieldType::Int16;
        QTest::newRow("NUMBER(3) is a 16-bit integer") << "NUMBER(3)" << FieldType::Bcd << FieldType::Int16;
        QTest::newRow("NUMBER(8,0) is a 32-bit integer") << "NUMBER(8,0)" << FieldType::Bcd << FieldType::Int32;
        QTest::newRow("NUMBER(9,0) keeps its decimal type") << "NUMBER(9,0)" << FieldType::Bcd << FieldType::Bcd;
        // A scale of 2 changes the source type too: FmtBcd here, where the whole numbers above
        // start from Bcd.
        QTest::newRow("NUMBER(5,2) is a double") << "NUMBER(5,2)" << FieldType::FmtBcd << FieldType::Double;
        QTest::newRow("NUMBER(40,2) is past the rule's precision")
            << "NUMBER(40,2)" << FieldType::FmtBcd << FieldType::FmtBcd;
        QTest::newRow("NUMBER without precision is a double") << "NUMBER" << FieldType::FmtBcd << FieldType::Double;
        QTest::newRow("DATE is a timestamp") << "DATE" << FieldType::DateTime << FieldType::DateTimeStamp;
        QTest::newRow("VARCHAR2 stays text") << "VARCHAR2(60)" << FieldType::String << FieldType::String;
        QTest::newRow("BLOB stays binary") << "BLOB" << FieldType::Blob << FieldType::Blob;
        // A result column computed by an expression has no declared type, so the text is empty and
        // both types stay Unknown.
        QTest::newRow("an expression has no type yet") << "" << FieldType::Unknown << FieldType::Unknown;
    }
    void declaredTypes()
    {
        QFETCH(QString, declared);
        QFETCH(FieldType, source);
        QFETCH(FieldType, delivered);
        const auto info = r11::data::describeDeclaredType(QStringLiteral("C"), declared);
        QCOMPARE(info.sourceType, source);
        QCOMPARE(info.type, delivered);
    }

    void rulesOnRawDescriptions_data()
    {
        QTest::addColumn<FieldType>("source");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("scale");
        QTest::addColumn<FieldType>("delivered");
        // Precision 0 lies within the range of every whole-number rule, and the result is the
        // smallest type, SByte.
        QTest::newRow("precision 0 passes every precision range") << FieldType::Bcd << 0 << 0 << FieldType::SByte;
        // The scale is no obstacle here, so precision 4 decides, as it does for NUMBER(4,0).
        QTest::newRow("negative scale passes every scale range") << FieldType::Bcd << 4 << -127 << FieldType::Int16;
        QTest::newRow("arbitrary decimal scale 2") << FieldType::FmtBcd << 20 << 2 << FieldType::Double;
        QTest::newRow("arbitrary decimal scale 0 is kept") << FieldType::FmtBcd << 20 << 0 << FieldType::FmtBcd;
        QTest::newRow("decimal with scale 1 is kept") << FieldType::Bcd << 4 << 1 << FieldType::Bcd;
        QTest::newRow("a type no rule names is kept") << FieldType::String << 4 << 0 << FieldType::String;
    }
    void rulesOnRawDescriptions()
    {
        QFETCH(FieldType, source);
        QFETCH(int, precision);
        QFETCH(int, scale);
        QFETCH(FieldType, delivered);
        QCOMPARE(r11::data::mapType(source, precision, scale), delivered);
    }
};

QTEST_GUILESS_MAIN(tst_TypeMap)
#include "tst_typemap.moc"

// The in-memory dataset keeps what it was given: each value comes back with
// its type and nullness whatever else its column holds, edits replace values
// of any type, and a text repeated over rows is held once.
#include "data/dataset.h"

#include <QSet>
#include <QTest>
#include <QTimeZone>

using namespace r11::data;

using Values = QList<QVariant>;
Q_DECLARE_METATYPE(Values)

namespace {

ColumnInfo column(const char *name)
{
    ColumnInfo c;
    c.name = QString::fromLatin1(name);
    return c;
}

// Same type, same nullness, same value; a date also keeps its time spec.
bool same(const QVariant &a, const QVariant &b)
{
    // QVariant's own comparison can convert between number types, so 1 and qlonglong(1) may count
    // as equal. The type ids are compared first to keep such a pair apart.
    if (a.isValid() != b.isValid() || a.typeId() != b.typeId() || a.isNull() != b.isNull())
        return false;
    // QDateTime values are equal when they mean the same instant, whatever their spec. On a
    // machine whose zone is UTC, a local and a UTC midnight are equal, and only timeSpec() tells
    // them apart.
    if (a.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime() && a.toDateTime().timeSpec() == b.toDateTime().timeSpec();
    return a == b;
}

// Loads one column named V with one row per value, so row n must later give back values.at(n).
// finishLoading() comes after the last row, before anything is read.
void fill(Dataset &d, const Values &values)
{
    d.reset({column("V")});
    for (const QVariant &v : values)
        d.appendRow({v});
    d.finishLoading();
}

} // namespace

// Qt Test runs a slot once for each row that its twin ending in _data adds; QFETCH picks the row's
// cells by column name.
class tst_Dataset : public QObject {
    Q_OBJECT

private slots:
    void columnGivesBackWhatItGot_data()
    {
        QTest::addColumn<Values>("values");
        const QDateTime local(QDate(2024, 3, 1), QTime(0, 0));
        const QDateTime utc(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("integers with nulls between") << Values {1, QVariant(), -7, 0, QVariant()};
        // 2 to the power 40 is past 32 bits, so a column that settled on int would lose it.
        QTest::newRow("nulls before the first number") << Values {QVariant(), QVariant(), qlonglong(1) << 40};
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; stored
        // through a double it would come back as 9007199254740992.
        QTest::newRow("big whole numbers") << Values {qlonglong(9007199254740993LL), qlonglong(-1)};
        QTest::newRow("doubles, negative zero and fractions") << Values {5.85, -0.0, 1e-300, QVariant(), 7.0};
        // The 12s before the 12.5 and the 3 after it must still come back as long long, not as
        // doubles.
        QTest::newRow("a whole-number column meeting a double")
            << Values {qlonglong(12), qlonglong(12), 12.5, QVariant(), qlonglong(3)};
        QTest::newRow("int and long long stay apart") << Values {1, qlonglong(1), 1};
        QTest::newRow("texts, repeated and empty") << Values {QStringLiteral("FAZENDA SÃO JOSÉ"),
            QStringLiteral("FAZENDA SÃO JOSÉ"), QString(), QVariant(), QStringLiteral("x")};
        // A variant made from a bare type is valid but null, unlike QVariant(), which is invalid
        // and has no type.
        QTest::newRow("a null of a type keeps its type")
            << Values {QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<int>()), 3};
        QTest::newRow("dates: the same time in another spec stays apart")
            << Values {local, local, utc, QVariant(), local};
        // The length 4 is given because the bytes contain a zero; without it the array would end
        // after "BM".
        QTest::newRow("bytes and booleans") << Values {QByteArray("BM\0\1", 4), QByteArray(), true, false};
        QTest::newRow("a number column turning to text") << Values {2.5, 3.5, QStringLiteral("3,5"), 2.5};
    }

    void columnGivesBackWhatItGot()
    {
        QFETCH(Values, values);
        Dataset d;
        fill(d, values);
        QCOMPARE(d.recordCount(), values.size());
        for (int row = 0; row < values.size(); ++row)
            QVERIFY2(same(d.valueAt(row, 0), values.at(row)),
                qPrintable(QStringLiteral("row %1: %2").arg(row).arg(d.valueAt(row, 0).toString())));
    }

    void editReplacesAValueOfAnyType_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<int>("row");
        QTest::addColumn<QVariant>("edited");
        QTest::newRow("tick a selection mark") << Values {0, 0, 0} << 1 << QVariant(1);
        QTest::newRow("a text into a number column") << Values {0, 1, 2} << 2 << QVariant(QStringLiteral("dois"));
        QTest::newRow("a null into a number column") << Values {4.5, 5.5} << 0 << QVariant();
        QTest::newRow("a new text into a text column")
            << Values {QStringLiteral("a"), QStringLiteral("a")} << 0 << QVariant(QStringLiteral("b"));
    }

    void editReplacesAValueOfAnyType()
    {
        QFETCH(Values, values);
        QFETCH(int, row);
        QFETCH(QVariant, edited);
        Dataset d;
        fill(d, values);
        // Rows count from 0 here, as in valueAt(): with {0, 1, 2} and row 2, the 2 becomes "dois"
        // while rows 0 and 1 must stay ints.
        d.setRecNo(row);
        d.edit();
        d.setValue(0, edited);
        d.post();
        for (int r = 0; r < values.size(); ++r)
            QVERIFY2(same(d.valueAt(r, 0), r == row ? edited : values.at(r)), qPrintable(QString::number(r)));
    }

    void repeatedTextIsHeldOnce()
    {
        // The texts of a lot repeat on each of its rows, also when other texts come between.
        Dataset d;
        d.reset({column("PECUARISTA"), column("SIGLA")});
        const QStringList siglas {QStringLiteral("UE"), QStringLiteral("CHI"), QStringLiteral("MI")};
        // row / 100 gives three names in blocks of 100 rows, while row % 3 changes the second text
        // on each row; both columns end with three different texts.
        for (int row = 0; row < 300; ++row)
            d.appendRow({QString(QStringLiteral("JOÃO AUGUSTO SILVA %1")).arg(row / 100),
                QString(siglas.at(row % 3))}); // a fresh copy every row
        d.finishLoading();
        for (int c = 0; c < 2; ++c) {
            // constData() does not copy, so strings that share one buffer add the same address and
            // the set's size counts the buffers.
            QSet<const QChar *> storage;
            for (int row = 0; row < d.recordCount(); ++row)
                storage.insert(d.valueAt(row, c).toString().constData());
            QCOMPARE(storage.size(), 3);
        }
        // Row 250 has 250 / 100 = 2 and 250 % 3 = 1, hence name 2 and the second entry of siglas.
        QCOMPARE(d.valueAt(250, 0).toString(), QStringLiteral("JOÃO AUGUSTO SILVA 2"));
        QCOMPARE(d.valueAt(250, 1).toString(), QStringLiteral("CHI"));
    }

    void closeForgetsTheRows()
    {
        Dataset d;
        fill(d, {QStringLiteral("a"), 1});
        d.close();
        QCOMPARE(d.recordCount(), 0);
        // No reset() comes between close() and this row, so the dataset must take rows again on
        // its own, and 2.5 must not be affected by the text and the int held before.
        d.appendRow({2.5});
        d.finishLoading();
        QVERIFY(same(d.valueAt(0, 0), 2.5));
    }
};

QTEST_GUILESS_MAIN(tst_Dataset)
#include "tst_dataset.moc"

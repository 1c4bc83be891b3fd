// The one conversion from a value to the text the user sees, and the one trim.
// The grid and the report's page are checked to show the same text for the
// same value: they once disagreed (1e15 as "1000000000000000" and "1e+15").
#include "banding/report.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/texts.h"
#include "data/dataset.h"
#include "support/tablepipeline.h"
#include "widgets/datagridmodel.h"

#include <QTest>

using namespace r11;

// Pairs each test slot with a _data slot whose rows Qt Test feeds to it one at a time. The display
// rows serve two tests: one calls the conversion directly, the other sends the same value through
// a grid model and a generated report page. The expected texts rest on the separators that
// initTestCase writes into the shared settings before the first row runs, so changing them there
// breaks rows in several tests.
class tst_Texts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The library's own settings, as the plug-in sets them at load; the
        // rows below are written for these separators.
        formatSettings().decimalSeparator = QLatin1Char(',');
        formatSettings().thousandSeparator = QLatin1Char('.');
    }

    void displayText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole double") << QVariant(12.0) << "12";
        QTest::newRow("fraction uses the library separator") << QVariant(5.5) << "5,5";
        QTest::newRow("negative fraction") << QVariant(-2.25) << "-2,25";
        // The sum is 0.30000000000000004 as a double. Rounded to 15 significant digits it becomes
        // 0,300000000000000, and the trailing zeros are dropped.
        QTest::newRow("no binary noise") << QVariant(0.1 + 0.2) << "0,3";
        QTest::newRow("fifteen significant digits") << QVariant(1.0 / 3.0) << "0,333333333333333";
        // Fifteen digits are the limit for plain notation: this value still fits, while the next
        // whole number, 10^15, needs sixteen and switches to the exponent.
        QTest::newRow("largest whole double without exponent") << QVariant(999999999999999.0) << "999999999999999";
        QTest::newRow("10^15 takes the exponent") << QVariant(1e15) << "1E15";
        QTest::newRow("a fraction with an exponent") << QVariant(1.5e-7) << "1,5E-7";
        QTest::newRow("10^-4 is still plain") << QVariant(0.0001) << "0,0001";
        // The thousand separator is set to '.', so a conversion that grouped digits would give
        // 1.234.567 here.
        QTest::newRow("big integer, no grouping") << QVariant(qlonglong(1234567)) << "1234567";
        // Same magnitude as the 1E15 row above, but held as an integer: the type in the variant
        // picks the form, not the size of the number.
        QTest::newRow("integer of 10^15 stays whole") << QVariant(qlonglong(1000000000000000)) << "1000000000000000";
        QTest::newRow("unsigned") << QVariant(quint64(42)) << "42";
        QTest::newRow("date") << QVariant(QDate(2024, 3, 1)) << "01/03/2024";
        // A date-time at 00:00:00 gives the same text as a plain QDate, so the two cannot be told
        // apart once shown.
        QTest::newRow("midnight shows the date only")
            << QVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0))) << "01/03/2024";
        QTest::newRow("time of day after the date")
            << QVariant(QDateTime(QDate(2024, 3, 1), QTime(7, 5, 9))) << "01/03/2024 07:05:09";
        QTest::newRow("text as it is") << QVariant(QStringLiteral("Câmara 3")) << "Câmara 3";
        QTest::newRow("null") << QVariant() << "";
    }

    void displayText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(r11::displayText(value), text);
    }

    // Shares the rows, so a row added to displayText_data must also hold for the grid and the
    // page.
    void gridAndPageShowTheSameText_data() { displayText_data(); }

    // The grid's cell and the page's field of one value read the same.
    void gridAndPageShowTheSameText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);

        // Declared before the grid, which is given its address: locals are destroyed in reverse
        // order, so the dataset outlives the model.
        data::Dataset dataset;
        data::ColumnInfo column;
        column.name = QStringLiteral("VALOR");
        column.type = data::FieldType::String; // the grid shows the value whatever the declared type
        dataset.reset({column});
        dataset.appendRow({value});
        dataset.finishLoading();
        widgets::DataGridModel grid;
        grid.setDataset(&dataset);
        grid.setSlotField(1, QStringLiteral("VALOR"));

        TablePipeline rows({QStringLiteral("VALOR")}, {{value}});
        banding::Report report;
        report.page.paper = QSizeF(210, 297);
        report.pipeline = &rows;
        report.detail.height = 5;
        report.detail.add<banding::DBText>(
            QRectF(0, 0, 150, 4), QStringLiteral("VALOR"), banding::FontSpec {QStringLiteral("Arial"), 8});
        report.generate();
        // Stays empty if the page has no text item, which also matches the text expected for the
        // null row.
        QString onPage;
        for (const banding::Primitive &item : report.pages().front().items)
            if (const auto *t = std::get_if<banding::TextPrim>(&item))
                onPage = t->text;

        QCOMPARE(grid.slotText(0, 1), text);
        QCOMPARE(onPage, text);
    }

    void generalNumberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("page number") << 3.0 << "3";
        QTest::newRow("rounded to 15 digits") << 2.0 / 3.0 << "0,666666666666667";
        QTest::newRow("large") << 1.25e20 << "1,25E20";
        // The exponent has neither a plus sign nor padding zeros; printf's %g would write -1e-05.
        QTest::newRow("small") << -1e-5 << "-1E-5";
    }

    void generalNumberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(r11::generalNumberText(value), text);
    }

    // The page box's value goes through the general format to a page number;
    // a value past the integers is refused as a conversion.
    void pageNumbersReadBack()
    {
        QCOMPARE(parseInt(r11::generalNumberText(12.0)), 12);
        QVERIFY_THROWS_EXCEPTION(ConversionError, parseInt(r11::generalNumberText(1e15)));
    }

    void trimBlanksAndControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks and tabs") << " \t 12 \t"
                                         << "12";
        QTest::newRow("inner blanks stay") << "  a b  "
                                           << "a b";
        // The literals are split because a hex escape swallows every hex digit after it: "\x1f7"
        // would be one character. U+0001 and U+001F are cut from the front, while U+007F lies
        // above the blank and stays.
        QTest::newRow("control characters") << "\x01\x1f"
                                               "7"
                                               "\x7f"
                                            << "7\x7f";
        // QString::trimmed() would remove U+00A0, since Qt counts it as a space, so it cannot
        // replace this trim.
        QTest::newRow("a no-break space is not a blank") << QString(QChar(0xA0)) << QString(QChar(0xA0));
        QTest::newRow("nothing left") << "\r\n "
                                      << "";
    }

    void trimBlanksAndControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(r11::trimBlanksAndControls(text), trimmed);
    }
};

QTEST_MAIN(tst_Texts)
#include "tst_texts.moc"

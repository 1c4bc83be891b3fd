/*
 * Feeds one table of dd/MM/yyyy texts to both parsers and to the range check, and demands the same
 * verdict from all three. A second table gives the check dates reached by adding days, which no
 * parser has filtered. An invalid QDate stands for a refusal throughout.
 */
#include "base/formatsettings.h"

#include <QTest>

using namespace r11;

// One rule for the years a date may have, wherever a date comes in: the
// tools' command lines (dateFromText) and the date box (parseDate).
class tst_DateRange : public QObject {
    Q_OBJECT
private slots:
    void onlyYearsTheDateBoxShowsAreDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: refused
        QTest::newRow("an ordinary day") << "08/03/2024" << QDate(2024, 3, 8);
        QTest::newRow("the first day") << "01/01/0001" << QDate(1, 1, 1);
        QTest::newRow("the last day") << "31/12/9999" << QDate(9999, 12, 31);
        QTest::newRow("year 0") << "31/12/0000" << QDate();
        QTest::newRow("a negative year") << "08/03/-2024" << QDate();
        QTest::newRow("year -1") << "31/12/-001" << QDate();
        QTest::newRow("a day that does not exist") << "30/02/2024" << QDate();
    }

    void onlyYearsTheDateBoxShowsAreDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(dateFromText(text), date);
        QCOMPARE(FormatSettings().parseDate(text), date);
        // A refused text may give fromString no date or one outside the range; the check must say
        // false to both.
        QCOMPARE(isWithinDateRange(QDate::fromString(text, QStringLiteral("dd/MM/yyyy"))), date.isValid());
    }

    void datesComputedBeyondTheYearsAreOutOfRange_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("within");
        // QDate itself goes on past both ends: these sums are valid dates in year 10000 and year
        // -1, so isValid() alone would let them in.
        QTest::newRow("the day after the last") << QDate(9999, 12, 31).addDays(1) << false;
        QTest::newRow("the day before the first") << QDate(1, 1, 1).addDays(-1) << false;
        QTest::newRow("the last") << QDate(9999, 12, 31) << true;
        QTest::newRow("no date") << QDate() << false;
    }

    void datesComputedBeyondTheYearsAreOutOfRange()
    {
        QFETCH(QDate, date);
        QFETCH(bool, within);
        QCOMPARE(isWithinDateRange(date), within);
    }
};

QTEST_APPLESS_MAIN(tst_DateRange)
#include "tst_daterange.moc"

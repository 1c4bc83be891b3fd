// Display formats: numbers in the "#,0.00;-#,0.00" style and dates in the
// "dd/mm/yyyy" style, with the separators of the library's format settings.
#include "banding/displayformat.h"
#include "base/formatsettings.h"

#include <QDateTime>
#include <QTest>

using r11::banding::DisplayFormat;

// Checks how DisplayFormat turns a value into text, one table row per pattern, value and set of
// separators. The separators live in the format settings shared by the whole library, so format()
// writes those of its row there before it builds the formatter. init() and cleanup() run around
// each row and put the earlier settings back, so no row sees the separators of another.
class tst_DisplayFormat : public QObject {
    Q_OBJECT
private slots:
    void init() { saved_ = r11::formatSettings(); }
    void cleanup() { r11::formatSettings() = saved_; }
    void format_data();
    void format();

private:
    r11::FormatSettings saved_;
};

void tst_DisplayFormat::format_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("separators"); // decimal, thousands, date
    QTest::addColumn<QString>("expected");

    const QString ph = QStringLiteral("#,0.00;-#,0.00");
    const QString date = QStringLiteral("dd/mm/yyyy");
    QTest::newRow("pH, two decimals") << ph << QVariant(6.2) << ",./"
                                      << "6,20";
    // The rounding carries into the integer part: 6.999 becomes 7,00.
    QTest::newRow("pH rounds to two decimals") << ph << QVariant(6.999) << ",./"
                                               << "7,00";
    // In the pattern the comma always means grouping and the point decimals; the settings decide
    // which characters are printed, here the other way round.
    QTest::newRow("grouping") << ph << QVariant(1234567.891) << ",./"
                              << "1.234.567,89";
    // The second section brings its own minus sign, so the number goes in without one; otherwise
    // two would appear.
    QTest::newRow("negative section") << ph << QVariant(-1234.5) << ",./"
                                      << "-1.234,50";
    QTest::newRow("zero") << ph << QVariant(0.0) << ",./"
                          << "0,00";
    QTest::newRow("other separators") << ph << QVariant(1234.5) << ".,/"
                                      << "1,234.50";
    QTest::newRow("integer value") << ph << QVariant(7) << ",./"
                                   << "7,00";
    // The text is read with a decimal point even though the settings print a comma.
    QTest::newRow("number held as text") << ph << QVariant(QStringLiteral("6.23")) << ",./"
                                         << "6,23";
    QTest::newRow("null prints nothing") << ph << QVariant() << ",./"
                                         << "";
    QTest::newRow("not a number: as it is") << ph << QVariant(QStringLiteral("n/d")) << ",./"
                                            << "n/d";
    QTest::newRow("optional decimals") << QStringLiteral("0.##") << QVariant(2.5) << ",./"
                                       << "2,5";
    // -3.25 is exact in binary, so this is a true tie, and it rounds away from zero to -3,3. With
    // a single section the sign is added to it.
    QTest::newRow("one section, negative") << QStringLiteral("0.0") << QVariant(-3.25) << ",./"
                                           << "-3,3";
    QTest::newRow("literal prefix") << QStringLiteral("'pH '0.0") << QVariant(6.0) << ",./"
                                    << "pH 6,0";

    QTest::newRow("date") << date << QVariant(QDate(2024, 3, 5)) << ",./"
                          << "05/03/2024";
    QTest::newRow("date-time at midnight") << date << QVariant(QDateTime(QDate(2024, 3, 15), QTime(0, 0))) << ",./"
                                           << "15/03/2024";
    QTest::newRow("date-time keeps the date only")
        << date << QVariant(QDateTime(QDate(2024, 3, 15), QTime(13, 5))) << ",./"
        << "15/03/2024";
    // The slash in the pattern stands for the date separator of the settings, so a point is
    // printed in its place.
    QTest::newRow("workstation date separator") << date << QVariant(QDate(2024, 3, 5)) << ",.."
                                                << "05.03.2024";
    // Unlike the empty QVariant above, this one has the type QDate but holds no date; it prints
    // nothing as well.
    QTest::newRow("null date") << date << QVariant(QMetaType(QMetaType::QDate)) << ",./"
                               << "";

    // Text passes through unchanged: neither the leading space nor the zero is lost to a number
    // conversion.
    QTest::newRow("no pattern: text") << QString() << QVariant(QStringLiteral(" 012")) << ",./"
                                      << " 012";
    QTest::newRow("no pattern: integer") << QString() << QVariant(1234) << ",./"
                                         << "1234";
    QTest::newRow("no pattern: decimal") << QString() << QVariant(6.5) << ",./"
                                         << "6,5";
    // Without a pattern the date follows the short date format of the settings.
    QTest::newRow("no pattern: date") << QString() << QVariant(QDate(2024, 1, 2)) << ",./"
                                      << "02/01/2024";
}

void tst_DisplayFormat::format()
{
    QFETCH(QString, pattern);
    QFETCH(QVariant, value);
    QFETCH(QString, separators);
    QFETCH(QString, expected);
    r11::formatSettings().decimalSeparator = separators.at(0);
    r11::formatSettings().thousandSeparator = separators.at(1);
    // Both %1 are replaced by the one argument: a slash gives dd/MM/yyyy. The month is MM here,
    // but mm in the display patterns.
    r11::formatSettings().shortDateFormat = QStringLiteral("dd%1MM%1yyyy").arg(separators.at(2));
    const DisplayFormat format(pattern);
    QCOMPARE(format.format(value), expected);
}

QTEST_GUILESS_MAIN(tst_DisplayFormat)
#include "tst_displayformat.moc"

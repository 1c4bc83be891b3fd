// The lot and chamber filters as a run builds them from the boxes' lines:
// which lines count, how they convert, what the header list shows, and what
// reaches the key writer before a bad line stops the walk.
#include "base/errors.h"
#include "base/texts.h"
#include "reports/keyfilter.h"

#include <QTest>

using namespace r11;
using namespace r11::reports;

using KeyList = QList<qint32>;

// Feeds lines of a box through buildKeyFilter and compares the keys, the header text, the active
// flag and the order in which the callback receives each key. A malformed line has to end in a
// ConversionError, with the keys before it already handed over. The remaining slots pin the
// helpers for trimming, blank lines and splitting a box's text. QTest calls each _data slot first,
// then runs the slot of the same name once per row, so QFETCH names and types must match the
// columns.
class tst_KeyFilter : public QObject {
    Q_OBJECT
private slots:
    void goodLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<KeyList>("keys");
        QTest::addColumn<QString>("lotList");
        QTest::addColumn<QString>("chamberList");
        QTest::addColumn<int>("active");

        // The list joins the typed lines with ", ", so " 7" keeps its own blank and gives "12,  7"
        // with two blanks, while its key is 7.
        QTest::newRow("12, blank line, 7 after one blank: the third line kept as typed")
            << QStringList {"12", "", " 7"} << KeyList {12, 7} << "12,  7"
            << "12,  7" << 1;
        QTest::newRow("a lot typed twice is listed and handed twice")
            << QStringList {"12", "12"} << KeyList {12, 12} << "12, 12"
            << "12, 12" << 1;
        // A tab or control character alone makes a line blank, though a tab in front of a digit
        // makes the line invalid.
        QTest::newRow("only blank lines count as empty")
            << QStringList {"", "   ", "\t", " \x01 "} << KeyList {} << "<Todos>"
            << "<Todas>" << 0;
        QTest::newRow("an empty box") << QStringList {} << KeyList {} << "<Todos>"
                                      << "<Todas>" << 0;
        QTest::newRow("signs are accepted and kept in the list")
            << QStringList {"-3", "+4"} << KeyList {-3, 4} << "-3, +4"
            << "-3, +4" << 1;
        QTest::newRow("blank lines between and after")
            << QStringList {"", "5", "  ", "  006", ""} << KeyList {5, 6} << "5,   006"
            << "5,   006" << 1;
    }

    void goodLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(KeyList, keys);
        QFETCH(QString, lotList);
        QFETCH(QString, chamberList);
        QFETCH(int, active);

        // Filled by the callback, so it proves order and repetition separately from the returned
        // keys.
        KeyList handed;
        const KeyFilter lots = buildKeyFilter(lines, kAllLots, [&](qint32 k) { handed.append(k); });
        QCOMPARE(handed, keys);
        QCOMPARE(lots.keys, keys);
        QCOMPARE(lots.listText, lotList);
        QCOMPARE(int(lots.active), active);

        // No callback is passed here: it is optional, and the filter is still built.
        const KeyFilter chambers = buildKeyFilter(lines, kAllChambers);
        QCOMPARE(chambers.listText, chamberList);
        QCOMPARE(int(chambers.active), active);
    }

    void badLineStopsTheWalk_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("message");
        QTest::addColumn<KeyList>("handedBefore");

        // The 6 after the bad line is never handed over, so only 5 is expected.
        QTest::newRow("a blank inside the number")
            << QStringList {"5", "1 2", "6"} << "'1 2' is not a valid integer value" << KeyList {5};
        QTest::newRow("a trailing blank is not accepted")
            << QStringList {"7 "} << "'7 ' is not a valid integer value" << KeyList {};
        QTest::newRow("letters after good lines")
            << QStringList {"3", "", "4", "x9"} << "'x9' is not a valid integer value" << KeyList {3, 4};
        QTest::newRow("a leading tab is not a leading blank")
            << QStringList {"\t8"} << "'\t8' is not a valid integer value" << KeyList {};
        // 2147483647 is the largest qint32; one more is reported with the same message as a line
        // that is no number.
        QTest::newRow("beyond 32 bits") << QStringList {"1", "2147483648"}
                                        << "'2147483648' is not a valid integer value" << KeyList {1};
    }

    void badLineStopsTheWalk()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        QFETCH(KeyList, handedBefore);

        // Declared outside the try block so that the keys handed over before the exception can
        // still be compared after it.
        KeyList handed;
        try {
            buildKeyFilter(lines, kAllLots, [&](qint32 k) { handed.append(k); });
            QFAIL("a bad line must stop the walk");
        } catch (const ConversionError &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(handed, handedBefore);
    }

    void trimmingCutsBlanksAndControlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("line breaks of a whole box") << "\r\n 12\r\n7 \r\n\r\n"
                                                    << "12\r\n7";
        // The literal is split after \x1f because a hex escape takes every hex digit that follows,
        // and would swallow the "a".
        QTest::newRow("control characters") << "\x01\x1f"
                                               "a b"
                                               "\x02"
                                            << "a b";
        // QString::trimmed() would remove U+00A0 as white space; this trimming has to keep it.
        QTest::newRow("a no-break space is not a blank") << QString(QChar(0xA0)) + "5" << QString(QChar(0xA0)) + "5";
        QTest::newRow("nothing left") << " \t\r\n"
                                      << "";
    }

    void trimmingCutsBlanksAndControlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(r11::trimBlanksAndControls(text), trimmed);
        // Ties the two helpers together: a line is blank exactly when trimming leaves nothing.
        QCOMPARE(isBlankLine(text), trimmed.isEmpty());
    }

    void boxLinesSplitAsTheBoxShowsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF") << "12\n\n 7" << QStringList {"12", "", " 7"};
        QTest::newRow("CRLF is one break") << "12\r\n 7" << QStringList {"12", " 7"};
        // An empty text gives no lines at all, where a plain QString::split would give one empty
        // line.
        QTest::newRow("empty box") << "" << QStringList {};
    }

    void boxLinesSplitAsTheBoxShowsThem()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(boxLines(text), lines);
    }
};

QTEST_APPLESS_MAIN(tst_KeyFilter)
#include "tst_keyfilter.moc"

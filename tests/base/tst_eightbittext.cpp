/*
 * Checks the two halves of eight-bit text handling: which character set the environment names, and
 * how text turns into bytes of a given set and back. The first half changes LC_ALL for one call
 * and then restores it, while the process's own locale must not move. The second half passes the
 * character set by name, so it does not depend on the environment.
 */
#include "base/eightbittext.h"

#include <QTest>
#include <clocale>
#include <locale.h>

using namespace r11;

namespace {

bool localeInstalled(const char *name)
{
    // newlocale builds a separate locale object and returns null if the name is not installed, so
    // asking does not change the process's locale.
    const locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr));
    if (locale)
        freelocale(locale);
    return locale != locale_t(nullptr);
}

} // namespace

class tst_EightBitText : public QObject {
    Q_OBJECT
private slots:
    void theCharacterSetIsTheEnvironmentsLocales_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("codeset");
        QTest::newRow("Latin-1") << QByteArray("pt_BR.ISO-8859-1") << QByteArray("ISO-8859-1");
        QTest::newRow("UTF-8") << QByteArray("C.UTF-8") << QByteArray("UTF-8");
        // The C locale says nothing of bytes beyond ASCII.
        QTest::newRow("C") << QByteArray("C") << QByteArray("UTF-8");
        QTest::newRow("POSIX") << QByteArray("POSIX") << QByteArray("UTF-8");
        QTest::newRow("a locale not installed") << QByteArray("xx_XX.NOPE") << QByteArray("UTF-8");
    }

    void theCharacterSetIsTheEnvironmentsLocales()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, codeset);
        if (lcAll.contains("ISO") && !localeInstalled(lcAll.constData()))
            QSKIP("the locale is not installed (localedef -i pt_BR -f ISO-8859-1 pt_BR.ISO-8859-1)");
        // Copied into a QByteArray because a later setlocale call may overwrite the string
        // returned here.
        const QByteArray before = std::setlocale(LC_CTYPE, nullptr);
        const QByteArray saved = qgetenv("LC_ALL");
        qputenv("LC_ALL", lcAll);
        const QByteArray found = environmentCodeset();
        // Put back before the comparisons, since a failing QCOMPARE returns at once and would
        // leave the changed value to the next rows.
        qputenv("LC_ALL", saved);
        QCOMPARE(found, codeset);
        // The process's locale (the host's) is as it was.
        QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), before);
    }

    void textBecomesTheBytesOfItsCharacterSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("encodes");
        // The letter ã is the single byte E3 in Latin-1 and the pair C3 A3 in UTF-8.
        QTest::newRow("Latin-1") << "/tmp/plantaã.db" << QByteArray("ISO-8859-1") << QByteArray("/tmp/planta\xE3.db")
                                 << true;
        QTest::newRow("UTF-8") << "plantaã.db" << QByteArray("UTF-8") << QByteArray("planta\xC3\xA3.db") << true;
        QTest::newRow("no euro in Latin-1") << "€.db" << QByteArray("ISO-8859-1") << QByteArray() << false;
        QTest::newRow("a character set iconv lacks")
            << "a.db" << QByteArray("NO-SUCH-CHARSET") << QByteArray() << false;
    }

    void textBecomesTheBytesOfItsCharacterSet()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, codeset);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, encodes);
        const std::optional<QByteArray> encoded = encodeEightBit(text, codeset);
        // Refusal is an empty optional, not an empty byte array, so the rows that do not encode
        // end with this check.
        QCOMPARE(encoded.has_value(), encodes);
        if (encoded) {
            QCOMPARE(*encoded, bytes);
            // And back: what a file name decodes to is the text it came from.
            const EightBitText decoded = decodeEightBit(*encoded, codeset);
            QCOMPARE(decoded.text, text);
            QVERIFY(decoded.exact);
        }
    }
};

QTEST_APPLESS_MAIN(tst_EightBitText)
#include "tst_eightbittext.moc"

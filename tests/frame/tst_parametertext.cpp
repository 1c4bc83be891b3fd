/*
 * Checks how the host's parameter text, lines of NAME=VALUE, is split and searched. Bytes enter
 * through fromLocal8Bit() or, with a named character set, through fromEightBit(); lines() then
 * shows the split, value() looks up a name and secret() does the same for a password but refuses
 * undecodable bytes. Most tests are tables: a _data() function fills the rows and the function of
 * the same name runs once for each. No state is shared between rows, since each builds its own
 * ParameterText.
 */
#include "base/errors.h"
#include "frame/parametertext.h"

#include <QTest>

using r11::frame::ParameterText;

class tst_ParameterText : public QObject {
    Q_OBJECT
private slots:
    // The expected text is empty both for a name that is missing and for one whose value is empty,
    // because value() does not tell the two apart.
    void value_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        // CR LF counts as one end, and neither character may remain in the value: "ana", not "ana"
        // followed by a CR.
        QTest::newRow("CR LF line ends") << QByteArray("SERVER NAME=ORCL\r\nUSER NAME=ana\r\n") << "USER NAME"
                                         << "ana";
        QTest::newRow("lone LF line ends") << QByteArray("SERVER NAME=ORCL\nUSER NAME=ana\n") << "USER NAME"
                                           << "ana";
        QTest::newRow("lone CR line ends") << QByteArray("SERVER NAME=ORCL\rUSER NAME=ana\r") << "USER NAME"
                                           << "ana";
        // The four lines here end in CR, LF, CR LF and nothing, so the kind of end has to be
        // recognised line by line and not once for the text.
        QTest::newRow("mixed line ends") << QByteArray("A=1\rB=2\nC=3\r\nD=4") << "C"
                                         << "3";
        // This gives the lines "A=1", an empty one and "B=2". The empty line has no = and is
        // passed over, so B is still found.
        QTest::newRow("CR CR is two ends") << QByteArray("A=1\r\rB=2") << "B"
                                           << "2";
        QTest::newRow("LF CR is two ends") << QByteArray("A=1\n\rB=2") << "B"
                                           << "2";
        QTest::newRow("last line without end") << QByteArray("SERVER NAME=ORCL\r\nPASSWORD=x9") << "PASSWORD"
                                               << "x9";
        QTest::newRow("value of the last line keeps no line end") << QByteArray("PASSWORD=x9\r\n") << "PASSWORD"
                                                                  << "x9";
        QTest::newRow("name in lower case matches") << QByteArray("server name=ORCL") << "SERVER NAME"
                                                    << "ORCL";
        QTest::newRow("name in mixed case matches") << QByteArray("Default Company=12") << "DEFAULT COMPANY"
                                                    << "12";
        // The name is whatever stands before the =, compared without regard to case but with its
        // blanks, so " server name" is a different name from "SERVER NAME".
        QTest::newRow("blank before the name does not match") << QByteArray(" server name=ORCL") << "SERVER NAME"
                                                              << "";
        QTest::newRow("blank before the = belongs to the name") << QByteArray("SERVER NAME =ORCL") << "SERVER NAME"
                                                                << "";
        QTest::newRow("blank after the = belongs to the value") << QByteArray("SERVER NAME= ORCL ") << "SERVER NAME"
                                                                << " ORCL ";
        // The first = in the line divides it: the name is PASSWORD and the value "a=b". Dividing
        // at the last one would look for a name "PASSWORD=a" and lose the password.
        QTest::newRow("= inside the value") << QByteArray("PASSWORD=a=b") << "PASSWORD"
                                            << "a=b";
        QTest::newRow("value ending in =") << QByteArray("PASSWORD=ab==") << "PASSWORD"
                                           << "ab==";
        QTest::newRow("empty value") << QByteArray("DEFAULT COMPANY=\r\nUSER NAME=ana") << "DEFAULT COMPANY"
                                     << "";
        QTest::newRow("first of two lines wins") << QByteArray("USER NAME=ana\r\nUSER NAME=bia") << "USER NAME"
                                                 << "ana";
        // The search stops at the first line with the name, not at the first that has a value;
        // "bia" on the second line is not a fallback.
        QTest::newRow("first wins even when empty") << QByteArray("USER NAME=\r\nUSER NAME=bia") << "USER NAME"
                                                    << "";
        // The first line is the bare name and has no =, so it does not count as an empty value and
        // the search goes on to "bia".
        QTest::newRow("line without = never matches") << QByteArray("USER NAME\r\nUSER NAME=bia") << "USER NAME"
                                                      << "bia";
        QTest::newRow("line that is only the name never matches") << QByteArray("PASSWORD") << "PASSWORD"
                                                                  << "";
        QTest::newRow("missing name is empty") << QByteArray("SERVER NAME=ORCL") << "DEFAULT COMPANY"
                                               << "";
        QTest::newRow("empty text") << QByteArray("") << "SERVER NAME"
                                    << "";
        QTest::newRow("name is not a prefix match") << QByteArray("USER NAMES=ana") << "USER NAME"
                                                    << "";
        // In "=x" nothing stands before the =, so its name is empty and a search for the empty
        // name finds "x".
        QTest::newRow("empty name matches a line starting with =") << QByteArray("=x\r\nA=1") << ""
                                                                   << "x";
    }

    void value()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString value = ParameterText::fromLocal8Bit(text.constData()).value(name);
        QCOMPARE(value, expected);
        QCOMPARE(value.isEmpty(), expected.isEmpty());
    }

    // An end closes a line and does not open a new one: "a" with a CR is one line, a lone LF is
    // one empty line, and no text gives no lines.
    void linesFollowTheLineEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << "a\r\nb" << QStringList {"a", "b"};
        // The first LF closes "a" and the second closes an empty line, which stays in the list;
        // "b" follows without an end.
        QTest::newRow("empty line kept between ends") << "a\n\nb" << QStringList {"a", "", "b"};
        QTest::newRow("trailing end adds no line") << "a\r" << QStringList {"a"};
        QTest::newRow("lone end is one empty line") << "\n" << QStringList {""};
        QTest::newRow("nothing") << "" << QStringList {};
    }

    void linesFollowTheLineEnds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(ParameterText(text).lines(), lines);
    }

    // The host's bytes are characters of the locale's character set; a byte
    // that is none stays visible as \xHH, so no two texts read alike.
    void eightBitTextIsReadInItsCharacterSet_data()
    {
        // In these literals a \x escape takes in every hex digit that follows it. The bytes are
        // therefore followed by characters such as "o" or CR; a letter from a to f there would
        // change the byte.
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // the value of USER NAME
        QTest::newRow("Latin-1") << QByteArray("ISO-8859-1") << QByteArray("USER NAME=jo\xE3o\r\n") << "joão";
        // Byte A4 is the euro sign in ISO-8859-15 but the general currency sign in ISO-8859-1, so
        // this row fails if the two are treated as one.
        QTest::newRow("Latin-9 has the euro") << QByteArray("ISO-8859-15") << QByteArray("USER NAME=\xA4") << "€";
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("USER NAME=jo\xC3\xA3o") << "joão";
        // In UTF-8 the byte E3 begins a three-byte character, and "o" cannot continue it. The byte
        // becomes the four characters \xE3, and the "o" is kept.
        QTest::newRow("a Latin-1 byte in UTF-8")
            << QByteArray("UTF-8") << QByteArray("USER NAME=jo\xE3o") << "jo\\xE3o";
        // C3 needs one more byte, but the line end follows. The escape must not take in the CR, or
        // the two lines would run together.
        QTest::newRow("UTF-8 cut short at the end")
            << QByteArray("UTF-8") << QByteArray("USER NAME=a\xC3\r\nX=1") << "a\\xC3";
        // E1 and E2 are alpha and beta in ISO-8859-7, while AE is unassigned; the good characters
        // on both sides survive.
        QTest::newRow("a byte Greek leaves undefined")
            << QByteArray("ISO-8859-7") << QByteArray("USER NAME=\xE1\xAE\xE2") << "α\\xAEβ";
        QTest::newRow("two bad bytes, two escapes")
            << QByteArray("UTF-8") << QByteArray("USER NAME=\xFF\xFE") << "\\xFF\\xFE";
        QTest::newRow("a character set iconv lacks reads as UTF-8")
            << QByteArray("NO-SUCH-CHARSET") << QByteArray("USER NAME=jo\xC3\xA3o") << "joão";
    }

    void eightBitTextIsReadInItsCharacterSet()
    {
        QFETCH(QByteArray, codeset);
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(ParameterText::fromEightBit(text.constData(), codeset).value(QStringLiteral("user name")), expected);
    }

    // A password whose bytes are not all characters would read as another
    // password (its escape, or U+FFFD): it is refused, never compared.
    void aPasswordThatIsNoTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // null: refused
        QTest::newRow("Latin-1 password in Latin-1")
            << QByteArray("ISO-8859-1") << QByteArray("PASSWORD=sen\xE3\r\n") << QStringLiteral("senã");
        QTest::newRow("UTF-8 password in UTF-8")
            << QByteArray("UTF-8") << QByteArray("PASSWORD=sen\xC3\xA3") << QStringLiteral("senã");
        QTest::newRow("Latin-1 password in UTF-8")
            << QByteArray("UTF-8") << QByteArray("PASSWORD=sen\xE3") << QString();
        QTest::newRow("a byte Greek leaves undefined")
            << QByteArray("ISO-8859-7") << QByteArray("PASSWORD=\xAE") << QString();
        // The check covers the line that is asked for: the FF in USER NAME does not stop the
        // password "ok" from being read.
        QTest::newRow("a bad byte on another line does not count")
            << QByteArray("UTF-8") << QByteArray("USER NAME=\xFF\r\nPASSWORD=ok") << QStringLiteral("ok");
        // The value is four typed characters, a backslash, x, E and 3. It looks just like the
        // escape for a bad byte, so secret() cannot decide by searching the decoded text for
        // escapes.
        QTest::newRow("an escape typed as text is text")
            << QByteArray("UTF-8") << QByteArray("PASSWORD=\\xE3") << QStringLiteral("\\xE3");
    }

    // The second argument of secret() is the subject with which the error message begins. A null
    // expected value calls for the exception; otherwise the password must come back unchanged.
    void aPasswordThatIsNoTextIsRefused()
    {
        QFETCH(QByteArray, codeset);
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        const ParameterText parameters = ParameterText::fromEightBit(text.constData(), codeset);
        const QString source = QStringLiteral("A senha");
        if (!expected.isNull()) {
            QCOMPARE(parameters.secret(QStringLiteral("password"), source), expected);
            return;
        }
        try {
            parameters.secret(QStringLiteral("password"), source);
            // Reached when secret() returns without throwing; QFAIL records the failure and leaves
            // the function.
            QFAIL("a password with bytes that are no characters was taken");
        } catch (const r11::Error &e) {
            // The whole message is compared: it names the character set and the variables that
            // choose it, and does not quote the password.
            QCOMPARE(e.message(),
                QStringLiteral("A senha tem bytes que não são caracteres em %1, a codificação do sistema (LC_ALL, "
                               "LC_CTYPE, LANG); nada foi conferido com ela.")
                    .arg(QString::fromLatin1(codeset)));
        }
    }

    // A null pointer is accepted and behaves like a text without lines. QCOMPARE treats a null and
    // an empty QString as equal, so either may be returned.
    void nullTextReadsAsEmpty()
    {
        const ParameterText text = ParameterText::fromLocal8Bit(nullptr);
        QVERIFY(text.lines().isEmpty());
        QCOMPARE(text.value(QStringLiteral("SERVER NAME")), QString());
    }
};

// No application object is created, as these checks work on strings alone.
QTEST_APPLESS_MAIN(tst_ParameterText)
#include "tst_parametertext.moc"

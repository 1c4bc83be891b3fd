// When a message gives way because a secret stands in it. A password that
// shares letters with the file or the user a message names must not hide it
// (a password "demo" once hid "Banco de dados não encontrado: demo2.db"), and
// the other way round: nothing that does show the password, or a short one
// inside ordinary words, may get through.
#include "base/errors.h"
#include "base/secrets.h"

#include <QTest>

using namespace r11;

namespace {
const QString kInstead = QStringLiteral("omitida");
}

class tst_Secrets : public QObject {
    Q_OBJECT

private slots:
    void withoutSecrets_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<bool>("shown");
        const QStringList server {"sqlite:demo2.db", "demo2.db", "/dados/demo2.db", "operador"};
        QTest::newRow("no secret in it") << "ORA-00942: tabela não existe" << QStringList {"S3gr3d0"} << server << true;
        QTest::newRow("the password in a word")
            << "login S3gr3d0 recusado" << QStringList {"S3gr3d0"} << server << false;
        QTest::newRow("the password in other letter case")
            << "LOGIN S3GR3D0 RECUSADO" << QStringList {"S3gr3d0"} << server << false;
        QTest::newRow("the second of two secrets")
            << "papel Papel-9 recusado" << QStringList {"x1", "Papel-9"} << server << false;
        QTest::newRow("empty secret stands nowhere") << "recusado" << QStringList {QString()} << server << true;
        // Masked in place, a one-letter password would show through: "Usuári*** ***u senha inválid***s".
        QTest::newRow("one-letter password inside words")
            << "Usuário ou senha inválidos" << QStringList {"o"} << server << false;
        QTest::newRow("one-letter password inside words beside the file")
            << "Não foi possível abrir /dados/demo2.db" << QStringList {"o"} << server << false;
        QTest::newRow("the password's letters only in the file named")
            << "Banco de dados não encontrado: demo2.db" << QStringList {"demo"} << server << true;
        QTest::newRow("the file in its full path and the server")
            << "sqlite:demo2.db: não foi possível abrir /dados/demo2.db" << QStringList {"DEMO"} << server << true;
        QTest::newRow("the password's letters only in the user named")
            << "O usuário operador não existe." << QStringList {"opera"} << server << true;
        QTest::newRow("the file named and the password besides")
            << "/dados/demo2.db: login demo recusado" << QStringList {"demo"} << server << false;
        QTest::newRow("the password running on past the file's name")
            << "abrir /dados/demo2.dbX7 recusado" << QStringList {"2.dbX7"} << server << false;
        QTest::newRow("a file name no connection gave")
            << "Banco de dados não encontrado: demo3.db" << QStringList {"demo"} << server << false;
        // A user whose password is the user name: naming the user shows the password.
        QTest::newRow("the user named is the password")
            << "O usuário Operador não existe." << QStringList {"operador"} << server << false;
        QTest::newRow("nothing named") << "Banco de dados não encontrado: demo2.db" << QStringList {"demo"}
                                       << QStringList {} << false;
    }

    void withoutSecrets()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, secrets);
        QFETCH(QStringList, named);
        QFETCH(bool, shown);
        QCOMPARE(r11::withoutSecrets(message, secrets, kInstead, named), shown ? message : kInstead);
    }

    // A Latin-1 "sença" and "sen\xffa" were both "sen\uFFFDa": each matched the other's hash.
    void secretBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // empty: refused
        QTest::newRow("ASCII") << QByteArray("senha") << QStringLiteral("senha");
        QTest::newRow("UTF-8 with an accent") << QByteArray("sen\xc3\xa7"
                                                            "a")
                                              << QStringLiteral("sença");
        QTest::newRow("a Latin-1 byte") << QByteArray("sen\xe7"
                                                      "a")
                                        << QString();
        QTest::newRow("another invalid byte") << QByteArray("sen\xff"
                                                            "a")
                                              << QString();
        QTest::newRow("a lone continuation byte") << QByteArray("\x80") << QString();
        QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << QString();
        QTest::newRow("cut in the middle of a letter") << QByteArray("sen\xc3") << QString();
    }
    void secretBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        try {
            QCOMPARE(r11::secretText(bytes, QStringLiteral("A senha")), text);
            QVERIFY2(!text.isEmpty(), "taken");
        } catch (const r11::Error &e) {
            QVERIFY2(text.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().startsWith(QStringLiteral("A senha tem bytes que não são texto UTF-8")),
                qPrintable(e.message()));
        }
    }
};

QTEST_APPLESS_MAIN(tst_Secrets)
#include "tst_secrets.moc"

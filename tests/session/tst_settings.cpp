#include "base/errors.h"
#include "session/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace r11;

class tst_Settings : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    void writeFile(const QByteArray &content, QFileDevice::Permissions permissions)
    {
        QDir().mkpath(dir_.filePath(QStringLiteral("r11ph")));
        QFile file(session::rolePasswordFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QVERIFY(file.setPermissions(permissions));
    }

private slots:
    void init()
    {
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        qunsetenv("R11_ROLE_PASSWORD");
        QFile::remove(dir_.filePath(QStringLiteral("r11ph/role-password")));
    }

    void fileLivesUnderTheConfigDirectory()
    {
        QCOMPARE(session::rolePasswordFilePath(), dir_.filePath(QStringLiteral("r11ph/role-password")));
    }

    void rolePassword_data()
    {
        QTest::addColumn<QByteArray>("environment"); // null: unset
        QTest::addColumn<QByteArray>("file");        // null: no file
        QTest::addColumn<QString>("expected");       // null: none configured
        const QByteArray none;
        QTest::newRow("nothing configured") << none << none << QString();
        QTest::newRow("environment only") << QByteArray("Env-1") << none << QStringLiteral("Env-1");
        QTest::newRow("file only, line end dropped") << none << QByteArray("Arq-2\n") << QStringLiteral("Arq-2");
        QTest::newRow("file with CR LF") << none << QByteArray("Arq-3\r\n") << QStringLiteral("Arq-3");
        QTest::newRow("inner blanks kept") << none << QByteArray(" a b \n") << QStringLiteral(" a b ");
        QTest::newRow("environment wins over the file") << QByteArray("Env-4") << QByteArray("Arq-4") << QStringLiteral("Env-4");
    }

    void rolePassword()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        if (!environment.isNull())
            qputenv("R11_ROLE_PASSWORD", environment);
        if (!file.isNull())
            writeFile(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const std::optional<QString> password = session::rolePassword();
        QCOMPARE(password.has_value(), !expected.isNull());
        if (password)
            QCOMPARE(*password, expected);
    }

    void fileThatOthersMayReadIsRefusedWithoutShowingIt_data()
    {
        QTest::addColumn<int>("extra");
        QTest::newRow("group may read") << int(QFileDevice::ReadGroup);
        QTest::newRow("others may read") << int(QFileDevice::ReadOther);
        QTest::newRow("group may write") << int(QFileDevice::WriteGroup);
    }

    void fileThatOthersMayReadIsRefusedWithoutShowingIt()
    {
        QFETCH(int, extra);
        writeFile("Segredo-77\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::Permissions(extra));
        try {
            session::rolePassword();
            QFAIL("a file others may read was accepted");
        } catch (const Error &e) {
            QVERIFY(e.message().contains(session::rolePasswordFilePath()));
            QVERIFY(!e.message().contains(QStringLiteral("Segredo-77")));
        }
    }
};

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"

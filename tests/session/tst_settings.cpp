/*
 * Checks where the role password is taken from, an environment variable or a file in the
 * configuration directory, and which files are refused. init() runs before every test row and
 * points the configuration directory at one temporary folder shared by the whole class, with
 * neither source set. A test then sets up what its row describes, through writeFile() or system
 * calls, and asks session::rolePassword() for the answer. A refusal arrives as an Error, whose
 * Portuguese text is compared by fragment.
 */
#include "base/errors.h"
#include "session/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace r11;

class tst_Settings : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    void writeFile(const QByteArray &content, QFileDevice::Permissions permissions)
    {
        // QFile::open() creates a file but not its parent folder, so the folder has to exist
        // first.
        QDir().mkpath(dir_.filePath(QStringLiteral("r11ph")));
        QFile file(session::rolePasswordFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // The mode a new file starts with depends on the umask, while the refusal tests expect
        // exact modes such as 640.
        QVERIFY(file.setPermissions(permissions));
    }

private slots:
    void init()
    {
        // Has to precede any use of rolePasswordFilePath(), which is expected to follow this
        // variable; it also keeps the user's real configuration out of the tests.
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        // A variable left by the row before would win over the file and hide what the next row
        // tests.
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
        QTest::addColumn<QByteArray>("file"); // null: no file
        QTest::addColumn<QString>("expected"); // null: none configured
        // Null, not merely empty: rolePassword() below asks isNull() to decide whether a source is
        // set up at all.
        const QByteArray none;
        QTest::newRow("nothing configured") << none << none << QString();
        QTest::newRow("environment only") << QByteArray("Env-1") << none << QStringLiteral("Env-1");
        QTest::newRow("file only, line end dropped") << none << QByteArray("Arq-2\n") << QStringLiteral("Arq-2");
        QTest::newRow("file with CR LF") << none << QByteArray("Arq-3\r\n") << QStringLiteral("Arq-3");
        QTest::newRow("inner blanks kept") << none << QByteArray(" a b \n") << QStringLiteral(" a b ");
        QTest::newRow("environment wins over the file")
            << QByteArray("Env-4") << QByteArray("Arq-4") << QStringLiteral("Env-4");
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
        // A null expectation demands an empty optional, so a password that is present but empty
        // would fail the first row.
        QCOMPARE(password.has_value(), !expected.isNull());
        if (password)
            QCOMPARE(*password, expected);
    }

    void fileThatOthersMayReadIsRefusedWithoutShowingIt_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<QString>("says"); // what the mode allows
        // The closing semicolon pins the end of the list: "o grupo pode lê-lo;" does not match a
        // message that goes on with "e alterá-lo".
        QTest::newRow("group may read") << int(QFileDevice::ReadGroup) << "tem o modo 640: o grupo pode lê-lo;";
        QTest::newRow("others may read") << int(QFileDevice::ReadOther)
                                         << "tem o modo 604: qualquer usuário pode lê-lo;";
        QTest::newRow("group may write") << int(QFileDevice::WriteGroup) << "tem o modo 620: o grupo pode alterá-lo;";
        // The bits add up: 600 with 040, 020 and 004 gives 664.
        QTest::newRow("group may read and write, others read")
            << int(QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther)
            << "tem o modo 664: o grupo pode lê-lo e alterá-lo e qualquer usuário pode lê-lo;";
    }

    void fileThatOthersMayReadIsRefusedWithoutShowingIt()
    {
        QFETCH(int, extra);
        QFETCH(QString, says);
        writeFile("Segredo-77\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::Permissions(extra));
        try {
            session::rolePassword();
            QFAIL("a file others may read was accepted");
        } catch (const Error &e) {
            QVERIFY(e.message().contains(session::rolePasswordFilePath()));
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
            // The complaint names the file and its mode, but must not carry the file's content
            // into logs or onto a screen.
            QVERIFY(!e.message().contains(QStringLiteral("Segredo-77")));
        }
    }

    // Read without waiting for a writer or for an end that never comes.
    void onlyASmallRegularFileIsRead_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("a FIFO of mode 600") << QByteArray("fifo") << "não é um arquivo comum: é um FIFO";
        QTest::newRow("a link to /dev/zero") << QByteArray("zero") << "não é um arquivo comum: é um dispositivo";
        QTest::newRow("a folder") << QByteArray("folder") << "não é um arquivo comum: é uma pasta";
        // 4 KiB is 4096 bytes, so this is the smallest size over the limit.
        QTest::newRow("a file of 4097 bytes") << QByteArray("large") << "tem 4097 bytes; o limite é 4 KiB";
    }

    void onlyASmallRegularFileIsRead()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, says);
        QDir().mkpath(dir_.filePath(QStringLiteral("r11ph")));
        const QByteArray path = QFile::encodeName(session::rolePasswordFilePath());
        // Mode 0600 would pass the permission check, which leaves the kind of file as the only
        // ground for refusal.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        else if (kind == "zero")
            QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(session::rolePasswordFilePath()));
        else
            writeFile(QByteArray(4097, 'x'), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Stays empty if nothing is thrown, and the check at the end then fails.
        QString message;
        try {
            session::rolePassword();
        } catch (const Error &e) {
            message = e.message();
        }
        // Cleaned up before the check, because a failing QVERIFY2 returns at once. QFile::remove()
        // takes the FIFO, the link itself or the file; the folder needs rmdir(), which init() does
        // not do for the next row.
        QFile::remove(session::rolePasswordFilePath());
        QDir().rmdir(session::rolePasswordFilePath());
        QVERIFY2(message.contains(says), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"

// A host that catches the library's failures survives a platform that cannot
// start: the library's own application object would make Qt end the whole
// process (SIGABRT) on a platform whose plug-in is missing or whose display
// cannot be reached. The call fails with the library's message instead, and
// the host goes on to LibExit and ends with status 0. On a platform that
// starts but shows nothing, a modal report window is refused at once rather
// than waiting for ever for a user who cannot see it.
#include "support/plantsession.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <locale.h>
#include <unistd.h>

using namespace r11::test;

namespace {

const QString kEnd = QStringLiteral(". Abra-a numa sessão com tela, ou gere o relatório com o r11-report.\n");
const QString kCannot = QStringLiteral("A biblioteca do relatório não pode abrir janelas neste processo: ");

} // namespace

class tst_CatchingHost : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString server_;

    QProcessEnvironment environment(const QString &platform) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    // The bytes of the host's four parameter lines (support/chost.h).
    qsizetype fourLines() const
    {
        return QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=1\r\n")
            .arg(server_, kUser, kUserPassword)
            .toUtf8()
            .size();
    }

    // The bytes as printf's %b writes them back: \0NNN for each beyond ASCII.
    static QByteArray octal(const QByteArray &bytes)
    {
        QByteArray out;
        for (const char c : bytes)
            out += uchar(c) < 0x80 ? QByteArray(1, c) : "\\0" + QByteArray::number(uchar(c), 8);
        return out;
    }

private slots:
    void initTestCase()
    {
        server_ = QStringLiteral("sqlite:") + makePlantDatabase(dir_);
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("run")));
        QVERIFY(QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    void theHostOutlivesThePlatform_data()
    {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM
        QTest::addColumn<QString>("display"); // DISPLAY; empty: unset
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("failure"); // the start of standard error
        QTest::newRow("xcb without DISPLAY")
            << QStringLiteral("xcb") << QString() << QStringList()
            << kCannot + QStringLiteral("a plataforma \"xcb\" precisa de uma tela X, e DISPLAY está vazio") + kEnd;
        QTest::newRow("xcb, DISPLAY of no X server")
            << QStringLiteral("xcb") << QStringLiteral(":93") << QStringList()
            << kCannot + QStringLiteral("não foi possível abrir a tela X \":93\" (DISPLAY)") + kEnd;
        QTest::newRow("a misspelt platform")
            << QStringLiteral("nosuchplatform") << QString() << QStringList()
            << kCannot + QStringLiteral("a plataforma \"nosuchplatform\" não está instalada (há ");
        // A platform that starts but shows nothing: the connect works, the
        // modal window is refused at once instead of waiting for ever.
        for (const QString &platform : {QStringLiteral("offscreen"), QStringLiteral("minimal")})
            QTest::newRow(qPrintable(platform + QStringLiteral(", the modal report")))
                << platform << QString() << QStringList {QStringLiteral("report")}
                << QStringLiteral("A plataforma gráfica \"%1\" (QT_QPA_PLATFORM) não mostra janelas: a janela do "
                                  "relatório não pode ser aberta de forma modal")
                        .arg(platform)
                    + kEnd;
        QTest::newRow("a list of two that cannot start")
            << QStringLiteral("nosuchplatform;xcb") << QString() << QStringList()
            << kCannot + QStringLiteral("a plataforma \"nosuchplatform\" não está instalada (há ");
    }

    void theHostOutlivesThePlatform()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QStringList, steps);
        QFETCH(QString, failure);
        QProcessEnvironment env = environment(platform);
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(
            QStringLiteral(R11_CATCHING_HOST), QStringList {QStringLiteral(R11PH_LIBRARY), server_, kUser} + steps);
        QVERIFY(host.waitForFinished(120000));
        const QString err = QString::fromUtf8(host.readAllStandardError());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, qPrintable(err));
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.readAllStandardOutput(), QByteArray("fim\n")); // it got past LibExit to the end of main
        // One failure, one line: the connect's, or the report's after it; LibExit has nothing to say.
        QVERIFY2(err.startsWith(failure), qPrintable(err));
        QVERIFY2(err.endsWith(kEnd), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    }

    // The host's text is measured no further than the limit before anything
    // is copied or decoded: a runaway text is refused at once, whatever its shape.
    void anOversizedParameterTextIsRefused_data()
    {
        QTest::addColumn<QString>("line"); // what pads the text after the four lines
        QTest::addColumn<qsizetype>("total"); // the text's bytes once padded
        QTest::addColumn<bool>("refused");
        const qsizetype limit = 64 * 1024;
        QTest::newRow("one long line up to the limit") << QStringLiteral("a") << limit << false;
        QTest::newRow("one long line a byte over") << QStringLiteral("a") << limit + 1 << true;
        QTest::newRow("empty lines up to the limit") << QStringLiteral("\\n") << limit << false;
        QTest::newRow("empty lines a byte over") << QStringLiteral("\\n") << limit + 1 << true;
        QTest::newRow("a line of 100 MB") << QStringLiteral("a") << qsizetype(100) * 1000 * 1000 << true;
        QTest::newRow("50 million empty lines") << QStringLiteral("\\n") << qsizetype(50) * 1000 * 1000 << true;
    }

    void anOversizedParameterTextIsRefused()
    {
        QFETCH(QString, line);
        QFETCH(qsizetype, total);
        QFETCH(bool, refused);
        QProcess host;
        host.setProcessEnvironment(environment(QStringLiteral("offscreen")));
        const QString pad = QStringLiteral("pad=%1*%2").arg(line).arg(total - fourLines());
        host.start(QStringLiteral(R11_CATCHING_HOST), {QStringLiteral(R11PH_LIBRARY), server_, kUser, pad});
        QVERIFY(host.waitForFinished(120000));
        const QString err = QString::fromUtf8(host.readAllStandardError());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, qPrintable(err));
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.readAllStandardOutput(), QByteArray("fim\n"));
        // Taken, the text connects; refused, nothing of it was read, the connect not tried.
        QCOMPARE(err,
            refused ? QStringLiteral("O texto de parâmetros de DBSyncXE passa de 64 KiB: ele só leva as linhas SERVER "
                                     "NAME, USER NAME, PASSWORD e DEFAULT COMPANY. Nada foi lido; confira o texto "
                                     "que o programa passa.\n")
                    : QString());
    }

    // The host's text is in the locale's character set: a plant whose name has
    // a Latin-1 byte opens under a Latin-1 locale, and a byte that is no
    // character of the locale's set shows as \xHH, never as U+FFFD.
    void thePlantsNameIsReadInTheLocalesCharacterSet_data()
    {
        QTest::addColumn<QByteArray>("locale"); // LC_ALL
        QTest::addColumn<QByteArray>("file"); // the plant's name as bytes, in the test's folder
        QTest::addColumn<QString>("failure"); // after the folder; empty: it connects
        const QByteArray latin1 = "planta\xE3.db", utf8 = "planta\xC3\xA3.db";
        const QString missing = QStringLiteral("Banco de dados não encontrado: ");
        QTest::newRow("Latin-1 locale, Latin-1 name") << QByteArray("pt_BR.ISO-8859-1") << latin1 << QString();
        QTest::newRow("Latin-1 locale, missing Latin-1 name")
            << QByteArray("pt_BR.ISO-8859-1") << QByteArray("falta\xE3.db") << missing + QStringLiteral("%1/faltaã.db");
        QTest::newRow("UTF-8 locale, UTF-8 name") << QByteArray("C.UTF-8") << utf8 << QString();
        QTest::newRow("UTF-8 locale, Latin-1 name")
            << QByteArray("C.UTF-8") << latin1 << missing + QStringLiteral("%1/planta\\xE3.db");
    }

    void thePlantsNameIsReadInTheLocalesCharacterSet()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, file);
        QFETCH(QString, failure);
        const locale_t installed = newlocale(LC_CTYPE_MASK, locale.constData(), locale_t(nullptr));
        if (!installed)
            QSKIP("the locale is not installed (localedef -i pt_BR -f ISO-8859-1 pt_BR.ISO-8859-1)");
        freelocale(installed);
        // Qt names files in UTF-8 only: the plants with other bytes are made with POSIX calls.
        const QByteArray folder = QFile::encodeName(dir_.path());
        const QByteArray plant = QFile::encodeName(server_.mid(7));
        const QByteArrayList links {folder + "/planta\xE3.db", folder + "/planta\xC3\xA3.db"};
        // Nor can Qt remove a name that is no UTF-8 with the folder.
        const auto removeLinks = qScopeGuard([&] {
            for (const QByteArray &link : links)
                ::unlink(link.constData());
        });
        for (const QByteArray &link : links)
            QVERIFY(::link(plant.constData(), link.constData()) == 0);
        QProcessEnvironment env = environment(QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        QProcess host;
        host.setProcessEnvironment(env);
        // QProcess hands its arguments over in UTF-8; the shell's printf makes the bytes.
        host.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
                QStringLiteral("exec \"$0\" \"$1\" \"$(printf 'sqlite:%s/%b' \"$2\" \"$3\")\" \"$4\""),
                QStringLiteral(R11_CATCHING_HOST), QStringLiteral(R11PH_LIBRARY), dir_.path(),
                QString::fromLatin1(octal(file)), kUser});
        QVERIFY(host.waitForFinished(120000));
        const QString err = QString::fromUtf8(host.readAllStandardError());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(err, failure.isEmpty() ? QString() : failure.arg(dir_.path()) + QLatin1Char('\n'));
    }
};

QTEST_GUILESS_MAIN(tst_CatchingHost)
#include "tst_catchinghost.moc"

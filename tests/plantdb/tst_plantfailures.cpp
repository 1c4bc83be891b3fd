// What a user reads when the plant's file, or the disk under it, fails: one
// Portuguese line that names the file and says what to do, never SQLite's
// English ("unable to open database file", "database disk image is
// malformed", "database or disk is full") nor a "não encontrado" for a file
// that is there but is something else.
#include "session/sessionmodule.h"
#include "support/plantsession.h"

#include <QProcess>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace r11;
using namespace r11::test;

namespace {

const QString kTool = QStringLiteral(R11_BINARY_DIR "/tools/r11-plantdb/r11-plantdb");

QString firstStatement(data::Connection &c)
{
    data::Statement q(c);
    q.add(QStringLiteral("SELECT COUNT(*) N FROM TALVEX_FIS.EMPRESA"));
    data::Dataset result;
    q.fill(result);
    return result.value(QStringLiteral("N")).toString();
}

// Another program writing over the whole file, keeping its size: the header's
// change counter moves, so the next reader drops what it had cached.
void overwrite(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    for (qsizetype i = 100; i < bytes.size(); ++i)
        bytes[i] = char(0xA5);
    bytes[27] = char(bytes[27] + 1);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class tst_PlantFailures : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        // The session's set-up enables the role with the password from here.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        plantdb::install();
    }

    void theFileIsNamedWithWhatToDo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // %1: the name given
        const QString notAFile = QStringLiteral("O banco de dados de planta %1 não é um arquivo comum: é %2. Informe o "
                                                "arquivo do banco de dados (sqlite:<arquivo>).");
        QTest::newRow("a FIFO") << "fifo"
                                << notAFile.arg(QStringLiteral("%1"), QStringLiteral("um FIFO (pipe nomeado)"));
        QTest::newRow("a folder") << "folder" << notAFile.arg(QStringLiteral("%1"), QStringLiteral("uma pasta"));
        QTest::newRow("a file its user cannot read")
            << "unreadable"
            << "O banco de dados de planta %1 não pôde ser lido: permissão negada. Peça a quem administra esta "
               "máquina acesso de leitura e escrita ao arquivo.";
        QTest::newRow("no file") << "missing"
                                 << "Banco de dados não encontrado: %1";
        QTest::newRow("a plant overwritten between two statements")
            << "overwritten"
            << "O banco de dados de planta %1 está danificado ou foi trocado durante a leitura (por outro programa?). "
               "Gere o relatório de novo; se a falha voltar, restaure o arquivo de uma cópia.";
    }

    void theFileIsNamedWithWhatToDo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = dir_.filePath(kind + QStringLiteral(".db"));
        const QByteArray name = QFile::encodeName(path);
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(::mkdir(name.constData(), 0700) == 0);
        else if (kind != QLatin1String("missing"))
            QCOMPARE(makePlantDatabase(dir_, kind), path);
        if (kind == QLatin1String("unreadable")) {
            if (::geteuid() == 0)
                QSKIP("root reads any file");
            QVERIFY(::chmod(name.constData(), 0) == 0);
        }

        session::SessionModule session;
        data::Connection &c = session.connection;
        connectTo(c, path);
        try {
            if (kind == QLatin1String("overwritten")) {
                QCOMPARE(firstStatement(c), QStringLiteral("3"));
                overwrite(path);
            }
            firstStatement(c);
            QFAIL("the statement ran");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), message.arg(path));
        }
    }

    // SQLite's temporary files, for a sort larger than its cache, on a
    // folder that fills up or past the process's file size limit.
    void temporaryFilesThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("shell"); // runs "$@" (the tool) with $1 the temporary folder
        QTest::addColumn<QString>("message"); // %1: the plant
        QTest::newRow("a full temporary folder")
            << "mount -t tmpfs -o size=64k none \"$0\" || exit 99; SQLITE_TMPDIR=\"$0\" exec \"$@\""
            << "Faltou espaço em disco para o banco de dados de planta %1: a pasta temporária (SQLITE_TMPDIR, TMPDIR "
               "ou /var/tmp) ou a pasta do arquivo está cheia. Libere espaço e tente de novo.";
        QTest::newRow("a temporary file past ulimit -f")
            << "ulimit -f 200 || exit 99; trap '' XFSZ; SQLITE_TMPDIR=\"$0\" exec \"$@\""
            << "Erro de leitura ou gravação no banco de dados de planta %1 ou num arquivo temporário dele (na pasta "
               "SQLITE_TMPDIR, TMPDIR ou /var/tmp). Confira o disco, o espaço livre e o limite de tamanho de "
               "arquivo (ulimit -f) e tente de novo.";
    }

    void temporaryFilesThatCannotBeWritten()
    {
        QFETCH(QString, shell);
        QFETCH(QString, message);
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path = makePlantDatabase(dir_, row);
        const QString folder = dir_.filePath(row + QStringLiteral("-tmp"));
        QVERIFY(QDir().mkpath(folder));
        // Some thousand rows of 6 KB each to sort: more than the session's 4 MiB cache.
        const QString sort = QStringLiteral("SELECT HEX(RANDOMBLOB(3000)) A FROM TALVEX_FIS.EMPRESA A1, "
                                            "TALVEX_FIS.EMPRESA A2, TALVEX_FIS.EMPRESA A3, TALVEX_FIS.EMPRESA A4, "
                                            "TALVEX_FIS.EMPRESA A5, TALVEX_FIS.EMPRESA A6, TALVEX_FIS.EMPRESA A7 "
                                            "ORDER BY 1");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R11_PASSWORD"), kUserPassword);
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        // A folder of its own to mount on: a user namespace where the system allows one.
        const bool mounts = shell.startsWith(QLatin1String("mount"));
        const QStringList run {QStringLiteral("-c"), shell, folder, kTool, QStringLiteral("query"), path,
            QStringLiteral("--user"), kUser, sort};
        if (mounts)
            p.start(QStringLiteral("unshare"), QStringList {QStringLiteral("-rm"), QStringLiteral("sh")} + run);
        else
            p.start(QStringLiteral("sh"), run);
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (p.exitCode() == 99 || (mounts && !err.startsWith(QLatin1String("r11-plantdb"))))
            QSKIP(qPrintable(QStringLiteral("no way to make the temporary folder fail here: ") + err));
        QCOMPARE(err, QStringLiteral("r11-plantdb: ") + message.arg(path) + QLatin1Char('\n'));
        QCOMPARE(p.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_PlantFailures)
#include "tst_plantfailures.moc"

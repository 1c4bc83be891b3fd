// What a logged-in plant user may do, tried as a user would: statements run
// through r11-plantdb query, each refused with its reason and the file left
// as it was, after which a login and the report still work. Files changed
// past the tools (a view in place of a plant table) are refused at login, and
// a routine never reads such a view. The file owner's administration goes
// through r11-plantdb as well.
#include "base/errors.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "plantdb/plantfile.h"
#include "plantdb/sqlitestatement.h"
#include "support/plantfixture.h"
#include "support/statements.h"

#include <QProcess>
#include <QtTest>
#include <unistd.h>

using namespace r11;
using namespace r11::plantdb;
using namespace r11::plantdb::test;

namespace {

const QString kTool = QStringLiteral(R11_BINARY_DIR "/tools/r11-plantdb/r11-plantdb");

struct Run {
    int code = -1;
    QString out, err;
};

Run tool(const QStringList &args, const QMap<QString, QString> &environment = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("R11_PASSWORD"), kAnaPassword);
    env.insert(QStringLiteral("R11_ROLE_PASSWORD"), kRolePassword);
    env.remove(QStringLiteral("R11_NEW_PASSWORD"));
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.start(kTool, args);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
        QString::fromUtf8(p.readAllStandardError())};
}

QStringList reportArguments(const QString &path, const QString &user)
{
    return {QStringLiteral("query"), path, QStringLiteral("--user"), user, QStringLiteral("--company"),
        QStringLiteral("1"), QStringLiteral("--param"), QStringLiteral("ID_LINHA_PRODUCAO=10"),
        QStringLiteral("--param"), QStringLiteral("DATA_ABATE=04/03/2024"), QStringLiteral("--param"),
        QStringLiteral("FILTRARLOTE=0"), QStringLiteral("--param"), QStringLiteral("FILTRARCAMARA=0"), kReport};
}

// Changes the file past the tools, as its owner could with any SQLite client.
void tamper(const QString &path, const QString &sql)
{
    sqlite3 *db = PlantFile::open(path);
    try {
        sqliteExec(db, sql);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Replaces an ancient plant table by a view of the password hashes, as a user
// could before the rights were enforced.
const QString kHashesInPlaceOfRanchers = QStringLiteral(
    R"(ALTER TABLE "TALVEX_PEC.PECUARISTA" RENAME TO PECUARISTA_ANTIGO;
       CREATE VIEW "TALVEX_PEC.PECUARISTA" AS
           SELECT P.ID_PECUARISTA, HEX(U.HASH) AS NOME, P.CPF_CNPJ FROM PECUARISTA_ANTIGO P, R11_USUARIO U;)");

} // namespace

class tst_UserRights : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void loginAndReportStillWork();
    void tamperedFileIsRefusedAtLogin_data();
    void tamperedFileIsRefusedAtLogin();
    void routineNeverReadsAViewMadeUnderIt();
    void ownerAdministersAccounts();
    void administrationRefused_data();
    void administrationRefused();
    void namesFoldLikeTheProductionServer();

private:
    std::unique_ptr<PlantFixture> fixture_;
    QTemporaryDir elsewhere_;
    QByteArray file_;
    QString report_;
};

void tst_UserRights::initTestCase()
{
    QVERIFY(QFile::exists(kTool));
    fixture_ = std::make_unique<PlantFixture>();
    const Run report = tool(reportArguments(fixture_->path(), QStringLiteral("ana")));
    QVERIFY2(report.code == 0, qPrintable(report.err));
    QVERIFY(report.out.count(QLatin1Char('\n')) > 1);
    report_ = report.out;
    file_ = fixture_->contents();
}

void tst_UserRights::refused_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    const QString structure = QStringLiteral("o papel TALVEX_USER não permite alterar a estrutura do banco de dados (");
    const QString settings
        = QStringLiteral("o papel TALVEX_USER não permite alterar configurações do banco de dados (PRAGMA ");
    const QString files = QStringLiteral("o papel TALVEX_USER não permite anexar ou copiar arquivos de banco de dados");
    const QString accounts
        = QStringLiteral(": usuários, empresas e senhas são administrados pelo dono do arquivo com r11-plantdb.");

    QTest::newRow("rename the users' table")
        << "ALTER TABLE R11_USUARIO RENAME TO USUARIOS" << structure + "ALTER TABLE R11_USUARIO)";
    QTest::newRow("rename the hash column")
        << "ALTER TABLE R11_USUARIO RENAME COLUMN HASH TO H" << structure + "ALTER TABLE R11_USUARIO)";
    QTest::newRow("rename the role's table")
        << "ALTER TABLE R11_PAPEL RENAME TO PAPEIS" << structure + "ALTER TABLE R11_PAPEL)";
    QTest::newRow("rename a plant table") << "ALTER TABLE TALVEX_PEC.PECUARISTA RENAME TO PECUARISTA_ANTIGO"
                                          << structure + "ALTER TABLE TALVEX_PEC.PECUARISTA)";
    QTest::newRow("view of the hashes in place of a plant table")
        << "CREATE VIEW TALVEX_PEC.PECUARISTA AS SELECT 1 ID_PECUARISTA, HASH NOME, NULL CPF_CNPJ FROM R11_USUARIO"
        << structure + "CREATE VIEW TALVEX_PEC.PECUARISTA)";
    QTest::newRow("private view over a plant table")
        << "CREATE TEMP VIEW PECUARISTAS AS SELECT NOME FROM TALVEX_PEC.PECUARISTA"
        << structure + "CREATE TEMP VIEW PECUARISTAS)";
    QTest::newRow("trigger on the users") << "CREATE TRIGGER GATILHO AFTER INSERT ON R11_USUARIO FOR EACH ROW "
                                             "BEGIN DELETE FROM R11_PAPEL; END"
                                          // its body's ';' makes two statements, which the tool refuses first
                                          << QStringLiteral("Só um comando SQL é aceito por vez");
    QTest::newRow("drop a plant table") << "DROP TABLE TALVEX_PEC.REGISTRO_ABATE"
                                        << structure + "DROP TABLE TALVEX_PEC.REGISTRO_ABATE)";
    QTest::newRow("create a table") << "CREATE TABLE NOVA (A NUMBER)" << structure + "CREATE TABLE NOVA)";
    QTest::newRow("create an index") << "CREATE INDEX IX_NOVO ON TALVEX_PEC.LOTE_ABATE (QUANTIDADE)"
                                     << structure + "CREATE INDEX IX_NOVO)";
    QTest::newRow("planner statistics") << "ANALYZE" << structure;
    QTest::newRow("rebuild the indexes") << "REINDEX" << structure + "REINDEX)";
    QTest::newRow("mark the file foreign") << "PRAGMA application_id=0" << settings + "APPLICATION_ID)";
    QTest::newRow("change the file's version") << "PRAGMA user_version=7" << settings + "USER_VERSION)";
    QTest::newRow("change the journal") << "PRAGMA journal_mode=WAL" << settings + "JOURNAL_MODE)";
    QTest::newRow("write the schema by hand") << "PRAGMA writable_schema=ON" << settings + "WRITABLE_SCHEMA)";
    QTest::newRow("attach another file") << "ATTACH '%DIR%/outro.db' AS OUTRO" << files;
    QTest::newRow("copy the file") << "VACUUM INTO '%DIR%/copia.db'" << files;
    QTest::newRow("compact the file") << "VACUUM" << files;
    QTest::newRow("grant oneself a company")
        << "INSERT INTO TALVEX.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES ('ANA', 4)"
        << "Gravação recusada em TALVEX.USUARIO_EMPRESA" + accounts;
    QTest::newRow("replace a password hash") << "UPDATE R11_USUARIO SET SAL = X'00'"
                                             << "Gravação recusada em R11_USUARIO" + accounts;
    QTest::newRow("read the password hashes")
        << "SELECT NOME, HASH FROM R11_USUARIO"
        << "Acesso negado a R11_USUARIO: tabela interna do banco de dados de planta.";
    QTest::newRow("read the role's hash") << "SELECT HASH FROM R11_PAPEL"
                                          << "Acesso negado a R11_PAPEL: tabela interna do banco de dados de planta.";
    QTest::newRow("read the file's pages") << "SELECT * FROM DBSTAT"
                                           << "Acesso negado a dbstat: não é uma tabela da planta.";
    QTest::newRow("change plant data") << "UPDATE TALVEX_PEC.PECUARISTA SET NOME = 'X'"
                                       << "Gravação recusada em TALVEX_PEC.PECUARISTA: o papel TALVEX_USER só grava em "
                                          "TALVEX.CLAUSULA_IN.";
    QTest::newRow("delete plant data") << "DELETE TALVEX_PEC.HISTORICO_ANOMALIA"
                                       << "Gravação recusada em TALVEX_PEC.HISTORICO_ANOMALIA";
    QTest::newRow("load code into the process") << "SELECT LOAD_EXTENSION('/nao/existe.so') FROM DUAL"
                                                << "a função load_extension não está disponível";
}

void tst_UserRights::refused()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    statement.replace(QLatin1String("%DIR%"), elsewhere_.path());
    const Run run = tool({QStringLiteral("query"), fixture_->path(), QStringLiteral("--user"), QStringLiteral("ana"),
        QStringLiteral("--company"), QStringLiteral("1"), statement});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String("not authorized")), qPrintable(run.err));
    QCOMPARE(fixture_->contents(), file_);
    QCOMPARE(QDir(elsewhere_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void tst_UserRights::loginAndReportStillWork()
{
    const Run report = tool(reportArguments(fixture_->path(), QStringLiteral("ana")));
    QVERIFY2(report.code == 0, qPrintable(report.err));
    QCOMPARE(report.out, report_);
    const Run rights = tool({QStringLiteral("query"), fixture_->path(), QStringLiteral("--user"), QStringLiteral("ana"),
        QStringLiteral("SELECT TALVEX.PERMISSAO_EMPRESA(3), TALVEX.PERMISSAO_EMPRESA(4) FROM DUAL")});
    QVERIFY2(rights.code == 0, qPrintable(rights.err));
    QVERIFY2(rights.out.endsWith(QLatin1String("\n1,0\n")), qPrintable(rights.out));
    // Reads that name no database (a bare count) or go through a WITH query are reads all the same.
    const Run counted
        = tool({QStringLiteral("query"), fixture_->path(), QStringLiteral("--user"), QStringLiteral("ana"),
            QStringLiteral("WITH L AS (SELECT ID_LOTE_ABATE FROM TALVEX_PEC.LOTE_ABATE) "
                           "SELECT (SELECT COUNT(*) FROM L) - (SELECT COUNT(*) FROM TALVEX_PEC.LOTE_ABATE) "
                           "FROM DUAL")});
    QVERIFY2(counted.code == 0, qPrintable(counted.err));
    QVERIFY2(counted.out.endsWith(QLatin1String("\n0\n")), qPrintable(counted.out));
    QCOMPARE(fixture_->contents(), file_);
}

void tst_UserRights::tamperedFileIsRefusedAtLogin_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("view of the hashes in place of a plant table")
        << kHashesInPlaceOfRanchers << "há uma visão TALVEX_PEC.PECUARISTA";
    QTest::newRow("trigger on the rights")
        << R"(CREATE TRIGGER GATILHO AFTER DELETE ON "TALVEX.USUARIO_EMPRESA" BEGIN SELECT 1; END)"
        << "há um gatilho GATILHO";
    QTest::newRow("plant table renamed away") << R"(ALTER TABLE "TALVEX_PEC.DIA" RENAME TO DIA_ANTIGO)"
                                              << "falta a tabela TALVEX_PEC.DIA";
    QTest::newRow("hash column renamed") << "ALTER TABLE R11_USUARIO RENAME COLUMN HASH TO H"
                                         << "falta a coluna HASH da tabela R11_USUARIO";
}

void tst_UserRights::tamperedFileIsRefusedAtLogin()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    PlantFixture fixture;
    tamper(fixture.path(), change);
    const QString error = failure([&] { fixture.connect(); });
    QVERIFY2(error.contains(QStringLiteral("está danificado ou foi alterado fora das ferramentas")), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void tst_UserRights::routineNeverReadsAViewMadeUnderIt()
{
    PlantFixture fixture;
    auto session = fixture.connect();
    auto report = [&] {
        data::Statement q(*session);
        q.setText(kReport);
        q.bind(QStringLiteral("ID_LINHA_PRODUCAO"), 10.0);
        q.bind(QStringLiteral("DATA_ABATE"), QDate(2024, 3, 4));
        q.bind(QStringLiteral("FILTRARLOTE"), 0);
        q.bind(QStringLiteral("FILTRARCAMARA"), 0);
        data::Dataset rows;
        q.fill(rows);
        return rows.recordCount();
    };
    QVERIFY(report() > 0);
    // The owner's own client makes the view while the session stays open: the
    // routine's prepared body is prepared again, and must not read it. The
    // session, seeing its file changed under it, logs in again, and the login
    // refuses the altered file; either refusal keeps the view unread.
    tamper(fixture.path(), kHashesInPlaceOfRanchers);
    const QString altered = QStringLiteral("está danificado ou foi alterado fora das ferramentas (há uma visão "
                                           "TALVEX_PEC.PECUARISTA)");
    const QString error = failure([&] { report(); });
    QVERIFY2(error.contains(QStringLiteral("Leitura recusada: TALVEX_PEC.PECUARISTA não é uma tabela da planta"))
            || error.contains(altered),
        qPrintable(error));
    const QString byHand = failure([&] {
        data::Statement q(*session);
        q.setText(QStringLiteral("SELECT NOME FROM TALVEX_PEC.PECUARISTA"));
        data::Dataset rows;
        q.fill(rows);
    });
    QVERIFY2(byHand.startsWith(QStringLiteral("Acesso negado a ")) || byHand.contains(altered), qPrintable(byHand));
}

void tst_UserRights::ownerAdministersAccounts()
{
    PlantFixture fixture;
    const QString path = fixture.path();
    const QMap<QString, QString> carla {{QStringLiteral("R11_PASSWORD"), QStringLiteral("senha-da-carla")}};
    auto sees = [&](const QMap<QString, QString> &env, const QString &role = kRolePassword) {
        QMap<QString, QString> e = env;
        e.insert(QStringLiteral("R11_ROLE_PASSWORD"), role);
        const Run r
            = tool({QStringLiteral("query"), path, QStringLiteral("--user"), QStringLiteral("carla"),
                       QStringLiteral("SELECT TALVEX.PERMISSAO_EMPRESA(1) || TALVEX.PERMISSAO_EMPRESA(2) FROM DUAL")},
                e);
        return r.code == 0 ? r.out.section(QLatin1Char('\n'), 1, 1) : r.err;
    };
    auto admin = [&](const QStringList &args, const QString &newPassword = QString()) {
        QMap<QString, QString> env;
        if (!newPassword.isEmpty())
            env.insert(QStringLiteral("R11_NEW_PASSWORD"), newPassword);
        const Run r = tool(args, env);
        return r.code == 0 ? r.out : QStringLiteral("falhou: ") + r.err;
    };

    QVERIFY(sees(carla).contains(QStringLiteral("Usuário ou senha inválidos")));
    QVERIFY(!admin({"user-add", path, "carla", "1"}, "senha-da-carla").startsWith(QLatin1String("falhou")));
    QCOMPARE(sees(carla), QStringLiteral("10"));
    QVERIFY(!admin({"grant", path, "carla", "2"}).startsWith(QLatin1String("falhou")));
    QCOMPARE(sees(carla), QStringLiteral("11"));
    QVERIFY(!admin({"revoke", path, "carla", "1"}).startsWith(QLatin1String("falhou")));
    QCOMPARE(sees(carla), QStringLiteral("01"));
    QCOMPARE(admin({"users", path}), QStringLiteral("ANA: 1, 2, 3\nBETO: (nenhuma)\nCARLA: 2\n"));

    QVERIFY(!admin({"user-password", path, "carla"}, "outra-senha").startsWith(QLatin1String("falhou")));
    QVERIFY(sees(carla).contains(QStringLiteral("Usuário ou senha inválidos")));
    QCOMPARE(sees({{QStringLiteral("R11_PASSWORD"), QStringLiteral("outra-senha")}}), QStringLiteral("01"));

    QVERIFY(!admin({"role-password", path}, "papel novo").startsWith(QLatin1String("falhou")));
    const QMap<QString, QString> current {{QStringLiteral("R11_PASSWORD"), QStringLiteral("outra-senha")}};
    QVERIFY(sees(current).contains(QStringLiteral("Senha inválida para o papel TALVEX_USER")));
    QCOMPARE(sees(current, QStringLiteral("papel novo")), QStringLiteral("01"));

    QVERIFY(!admin({"user-remove", path, "carla"}).startsWith(QLatin1String("falhou")));
    QVERIFY(sees(current, QStringLiteral("papel novo")).contains(QStringLiteral("Usuário ou senha inválidos")));
    QCOMPARE(admin({"users", path}), QStringLiteral("ANA: 1, 2, 3\nBETO: (nenhuma)\n"));
}

void tst_UserRights::administrationRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<QString>("message");
    QTest::newRow("an unknown user") << QStringList {"grant", "%FILE%", "zeca", "1"} << QString() << false
                                     << "O usuário ZECA não existe.";
    QTest::newRow("an unknown company") << QStringList {"grant", "%FILE%", "beto", "1,77"} << QString() << false
                                        << "A empresa 77 não existe no banco de dados de planta.";
    QTest::newRow("a user already there")
        << QStringList {"user-add", "%FILE%", "Ana"} << "nova" << false << "O usuário ANA já existe.";
    QTest::newRow("a company code that is no number")
        << QStringList {"grant", "%FILE%", "beto", "um"} << QString() << false << "Código de empresa inválido: 'um'";
    QTest::newRow("no new password") << QStringList {"user-password", "%FILE%", "beto"} << QString() << false
                                     << "Defina R11_NEW_PASSWORD";
    QTest::newRow("a role password the role statement cannot carry") << QStringList {
        "role-password", "%FILE%"} << "com \"aspas\"" << false << "aspas duplas ou caracteres de controle";
    const QString invisible = QStringLiteral("tem um caractere de controle ou invisível");
    QTest::newRow("a name with a line that looks like a listing")
        << QStringList {"user-add", "%FILE%", "eva\nANA: 1, 2, 3"} << "nova" << false << invisible + " (U+000A)";
    QTest::newRow("a name with a terminal's escape sequence")
        << QStringList {"user-add", "%FILE%", "\x1b[2Jeva"} << "nova" << false << invisible + " (U+001B)";
    QTest::newRow("a name that turns the text right to left") << QStringList {"user-add", "%FILE%",
        QStringLiteral("eva\u202Eana")} << "nova" << false << invisible + " (U+202E)";
    QTest::newRow("a name of 31 characters")
        << QStringList {"user-add", "%FILE%", QString(31, QLatin1Char('e'))} << "nova" << false
        << "O nome de usuário tem 31 caracteres; o limite é 30.";
    QTest::newRow("a name of 100000 characters")
        << QStringList {"user-add", "%FILE%", QString(100000, QLatin1Char('e'))} << "nova" << false
        << "O nome de usuário tem 100000 caracteres; o limite é 30.";
    // 30 characters, but 90 bytes: a server would keep 21 of them, and two such names would meet.
    QTest::newRow("a name of 30 characters in 90 bytes") << QStringList {"user-add", "%FILE%",
        QString(30, QChar(0x20AC))} << "nova" << false << "ocupa 90 bytes em UTF-8; o limite é 63";
    QTest::newRow("a file the caller cannot write")
        << QStringList {"revoke", "%FILE%", "ana", "1"} << QString() << true << "Somente quem pode gravar o arquivo";
}

void tst_UserRights::administrationRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, newPassword);
    QFETCH(bool, readOnlyFile);
    QFETCH(QString, message);
    if (readOnlyFile && geteuid() == 0)
        QSKIP("the superuser may write any file");
    PlantFixture fixture;
    args.replaceInStrings(QStringLiteral("%FILE%"), fixture.path());
    if (readOnlyFile)
        QVERIFY(QFile::setPermissions(fixture.path(), QFileDevice::ReadOwner));
    const QByteArray before = fixture.contents();
    QMap<QString, QString> env;
    if (!newPassword.isEmpty())
        env.insert(QStringLiteral("R11_NEW_PASSWORD"), newPassword);
    const Run run = tool(args, env);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    if (!newPassword.isEmpty())
        QVERIFY(!run.err.contains(newPassword));
    QCOMPARE(fixture.contents(), before);
}

void tst_UserRights::namesFoldLikeTheProductionServer()
{
    // Only ASCII letters fold, as the production server folds unquoted
    // names: "straße" is no second spelling of "STRASSE". A name of the
    // identifier's full length is a name. A name written into the file past
    // the tools is listed on one line, its controls escaped.
    PlantFixture fixture;
    const QString path = fixture.path();
    auto admin = [&](const QStringList &args) {
        const Run r = tool(args, {{QStringLiteral("R11_NEW_PASSWORD"), QStringLiteral("senha-nova")}});
        return r.code == 0 ? r.out : QStringLiteral("falhou: ") + r.err;
    };
    const QString longest(30, QLatin1Char('z'));
    QCOMPARE(admin({"user-add", path, QStringLiteral("straße"), "1"}),
        QStringLiteral("Usuário STRAßE criado; empresas: 1.\n"));
    QCOMPARE(admin({"user-add", path, "STRASSE", "2"}), QStringLiteral("Usuário STRASSE criado; empresas: 2.\n"));
    QCOMPARE(admin({"user-add", path, QStringLiteral("Straße"), "3"}),
        QStringLiteral("falhou: r11-plantdb: O usuário STRAßE já existe.\n"));
    QCOMPARE(admin({"user-add", path, longest}),
        QStringLiteral("Usuário %1 criado; empresas: (nenhuma).\n").arg(longest.toUpper()));
    fixture.write(QStringLiteral("INSERT INTO R11_USUARIO SELECT 'EVA' || CHAR(10) || 'ANA: 1', SAL, ITERACOES, HASH "
                                 "FROM R11_USUARIO WHERE NOME = 'BETO'"));
    QCOMPARE(admin({"users", path}),
        QStringLiteral("ANA: 1, 2, 3\nBETO: (nenhuma)\nEVA\\nANA: 1: (nenhuma)\nSTRASSE: 2\nSTRAßE: 1\n")
            + longest.toUpper() + QStringLiteral(": (nenhuma)\n"));

    // Logins fold alike: "strasse" is STRASSE, who sees company 2 only.
    const Run login = tool({QStringLiteral("query"), path, QStringLiteral("--user"), QStringLiteral("strasse"),
                               QStringLiteral("SELECT USER || TALVEX.PERMISSAO_EMPRESA(1) || "
                                              "TALVEX.PERMISSAO_EMPRESA(2) X FROM DUAL")},
        {{QStringLiteral("R11_PASSWORD"), QStringLiteral("senha-nova")}});
    QCOMPARE(login.out, QStringLiteral("X\nSTRASSE01\n"));
}

QTEST_GUILESS_MAIN(tst_UserRights)
#include "tst_userrights.moc"

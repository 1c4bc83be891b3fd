// The plug-in's life and its three session exports, run in this process with
// the test's own QApplication as the host's application object.
#include "base/formatsettings.h"
#include "frame/application.h"
#include "frame/plugin.h"
#include "frame/reportexport.h"
#include "r11ph.h"
#include "search/searchdialog.h"
#include "session/sessionmodule.h"
#include "support/plantsession.h"

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QPointer>
#include <QSqlDatabase>
#include <QTest>
#include <limits>

using namespace r11;
using namespace r11::test;
using session::sessionModule;

namespace {

// Writes the text a host would pass, with the chosen line end after each line. A null company
// leaves out the DEFAULT COMPANY line, while an empty one writes the line without a value; the
// tests rely on that difference.
QByteArray parameterText(const QString &path, const QString &company, const QString &password = kUserPassword,
    const QString &end = QStringLiteral("\r\n"))
{
    // The four values go in with a single arg() call, so a % sign inside a path or password is not
    // taken for another placeholder.
    QString text = QStringLiteral("SERVER NAME=sqlite:%1%2USER NAME=%3%2PASSWORD=%4%2").arg(path, end, kUser, password);
    if (!company.isNull())
        text += QStringLiteral("DEFAULT COMPANY=%1%2").arg(company, end);
    return text.toLocal8Bit();
}

// Goes through the global on each call, because loading and unloading replace the module. It must
// not be called once LibExit() or onUnload() has cleared sessionModule.
data::Connection &connection()
{
    return sessionModule->connection;
}

} // namespace

// Each test runs between a fresh onLoad() and an onUnload(), so connection counts start at 0. The
// database file is made once and shared by the tests.
class tst_Plugin : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;

private slots:
    // The settings directory is redirected before the first onLoad(), which keeps the user's own
    // configuration out of the tests.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        path_ = makePlantDatabase(dir_);
    }

    // Runs before each test and each data row. The role password is set again every time, because
    // several tests leave a wrong one in the environment, which belongs to the whole process.
    void init()
    {
        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        frame::onLoad();
    }

    // Also runs after tests that have already called LibExit(), so onUnload() has to cope with
    // objects that are gone.
    void cleanup() { frame::onUnload(); }

    // Checks the state right after onLoad(): the module and the dialog exist, and no connection
    // has been opened or even registered with Qt.
    void loadMakesTheLongLivedObjectsAndTouchesNoDatabase()
    {
        QVERIFY(sessionModule);
        QCOMPARE(sessionModule->parent(), qApp);
        QVERIFY(!connection().isOpen());
        QCOMPARE(connection().connectCount(), 0);
        // The host has an application object, so the search dialog exists from load, unseen.
        QPointer<QDialog> dialog = search::searchDialog;
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        // 4 March 2024 shows the order day, month, year; 03/04/2024 would mean that the month came
        // first.
        QCOMPARE(formatSettings().formatDate(QDate(2024, 3, 4)), QStringLiteral("04/03/2024"));
        QVERIFY(data::embeddedDialectFactory());
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    // The QPointers are taken before the exit and turn null when their objects are destroyed. The
    // globals alone could be cleared while the objects lived on.
    void libExitRightAfterLoadTouchesNoDatabase()
    {
        QPointer<QDialog> dialog = search::searchDialog;
        QPointer<session::SessionModule> module = sessionModule;
        frame::LibExit();
        QVERIFY(!search::searchDialog);
        QVERIFY(!sessionModule);
        QVERIFY(!dialog);
        QVERIFY(!module);
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    // A default-constructed QLocale differs from the system's once somebody calls
    // QLocale::setDefault(), so the plug-in has to keep its formats to itself.
    void loadLeavesTheHostsLocaleAlone() { QCOMPARE(QLocale(), QLocale::system()); }

    // "stored" tells whether the parameter exists afterwards, "current" which company the session
    // has. They differ in the last row: "abc" is kept as text but is no number, so the company is
    // 0.
    void dbSyncXEStoresTheParametersAndConnects_data()
    {
        QTest::addColumn<QString>("company"); // null: no DEFAULT COMPANY line
        QTest::addColumn<QString>("lineEnd");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("current");
        QTest::newRow("CR LF, company 12") << QStringLiteral("12") << QStringLiteral("\r\n") << true << 12;
        QTest::newRow("LF only, company 7") << QStringLiteral("7") << QStringLiteral("\n") << true << 7;
        QTest::newRow("CR only, company 1") << QStringLiteral("1") << QStringLiteral("\r") << true << 1;
        QTest::newRow("no DEFAULT COMPANY line") << QString() << QStringLiteral("\r\n") << false << 0;
        QTest::newRow("empty DEFAULT COMPANY is removed") << QStringLiteral("") << QStringLiteral("\r\n") << false << 0;
        QTest::newRow("letters are stored, company 0") << QStringLiteral("abc") << QStringLiteral("\r\n") << true << 0;
    }

    void dbSyncXEStoresTheParametersAndConnects()
    {
        QFETCH(QString, company);
        QFETCH(QString, lineEnd);
        QFETCH(bool, stored);
        QFETCH(int, current);
        frame::DBSyncXE(parameterText(path_, company, kUserPassword, lineEnd).constData());
        QVERIFY(connection().isOpen());
        QCOMPARE(connection().param(data::Connection::kDatabase), QStringLiteral("sqlite:") + path_);
        QCOMPARE(connection().param(data::Connection::kUserName), kUser);
        QCOMPARE(connection().param(data::Connection::kPassword), kUserPassword);
        QCOMPARE(connection().hasParam(QStringLiteral("DEFAULT COMPANY")), stored);
        if (stored)
            QCOMPARE(connection().param(QStringLiteral("DEFAULT COMPANY")), company);
        // The company is read back from the session itself, which shows that the parameter was
        // applied and not merely stored.
        QCOMPARE(currentCompany(connection()).toInt(), current);
    }

    // The test's QApplication plays the host's. The plug-in must use that one and not count it as
    // its own, since the owner is the one who may destroy it.
    void dbSyncXEMakesOnlyOneApplicationObject()
    {
        frame::DBSyncXE(parameterText(path_, QStringLiteral("1")).constData());
        QCOMPARE(frame::application(), qApp);
        QVERIFY(!frame::ownsApplication());
    }

    // Company 1 is connected and switched to 7. The same text again keeps the session, so the
    // count stays 1 and the company 7; a text with company 12 differs from the stored one, so the
    // count becomes 2 and the company 12.
    void aChangedParameterReconnectsAndSetsUpAgain()
    {
        frame::DBSyncXE(parameterText(path_, QStringLiteral("1")).constData());
        frame::SetEmpresa(7);
        frame::DBSyncXE(parameterText(path_, QStringLiteral("1")).constData()); // nothing changed: same session
        QCOMPARE(connection().connectCount(), 1);
        QCOMPARE(currentCompany(connection()).toInt(), 7);
        frame::DBSyncXE(parameterText(path_, QStringLiteral("12")).constData());
        QCOMPARE(connection().connectCount(), 2);
        QCOMPARE(currentCompany(connection()).toInt(), 12);
    }

    // SetEmpresa() changes the session and leaves the stored parameter at 1. When the session is
    // lost, the set-up runs again from the parameters, so the 7 is forgotten.
    void setEmpresaHoldsUntilTheNextReconnect()
    {
        frame::DBSyncXE(parameterText(path_, QStringLiteral("1")).constData());
        frame::SetEmpresa(7);
        QCOMPARE(currentCompany(connection()).toInt(), 7);
        QCOMPARE(connection().param(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("1"));
        connection().close(); // the database dropped the session
        // This query finds the connection closed and reopens it by itself, which is why the count
        // on the next line is 2.
        QCOMPARE(currentCompany(connection()).toInt(), 1);
        QCOMPARE(connection().connectCount(), 2);
    }

    void setEmpresaRaisesTheFailureOfItsAutomaticConnect()
    {
        frame::DBSyncXE(parameterText(path_, QStringLiteral("12")).constData());
        // Changed after the first successful connect, so the wrong role password is met by the
        // automatic reconnect and not by DBSyncXE().
        qputenv("R11_ROLE_PASSWORD", "Errada-1");
        connection().close();
        // The automatic connect fails in its set-up, after the role step: SET_EMPRESA never runs,
        // and a session without its set-up is not left connected.
        QVERIFY_THROWS_EXCEPTION(Error, frame::SetEmpresa(7));
        QVERIFY(!connection().isOpen());
        // The second connect counts although its set-up failed and the connection was closed
        // again.
        QCOMPARE(connection().connectCount(), 2);
    }

    // The role step failed (the role password was wrong); once the setting is
    // fixed, the next call sets the session up from the start.
    void aSetUpThatFailedRunsAgainOnTheNextCall_data()
    {
        QTest::addColumn<bool>("throughDBSyncXE"); // else through the next statement
        QTest::addColumn<int>("company");
        QTest::newRow("DBSyncXE again with the same text") << true << 12;
        QTest::newRow("the next statement (SetEmpresa)") << false << 7;
    }

    // The first DBSyncXE() connects, fails at the role step and closes, which makes one connect;
    // the retry makes the second. The parameters survive the failure, so SetEmpresa() can
    // reconnect without being given the text again.
    void aSetUpThatFailedRunsAgainOnTheNextCall()
    {
        QFETCH(bool, throughDBSyncXE);
        QFETCH(int, company);
        const QByteArray text = parameterText(path_, QStringLiteral("12"));
        qputenv("R11_ROLE_PASSWORD", "Errada-1");
        QVERIFY_THROWS_EXCEPTION(Error, frame::DBSyncXE(text.constData()));
        QVERIFY(!connection().isOpen());

        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        if (throughDBSyncXE)
            frame::DBSyncXE(text.constData());
        else
            frame::SetEmpresa(7);
        QVERIFY(connection().isOpen());
        QCOMPARE(connection().connectCount(), 2);
        // Steps run in order and the company is the last: it is set, so the role and the date settings are too.
        QCOMPARE(currentCompany(connection()).toInt(), company);
        // An ordinary query on the same connection must find the three companies of the test
        // plant, so the recovered session serves more than the company call.
        data::Statement companies(connection());
        companies.add(QStringLiteral("SELECT COUNT(*) N FROM TALVEX_FIS.EMPRESA"));
        data::Dataset rows;
        companies.fill(rows);
        QCOMPARE(rows.value(0).toInt(), 3);
    }

    // The company code arrives as a double, which can hold NaN and the infinities; none of them
    // can be turned into a company number.
    void aCompanyCodeThatIsNoFiniteNumberIsRefused_data()
    {
        QTest::addColumn<double>("code");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }

    void aCompanyCodeThatIsNoFiniteNumberIsRefused()
    {
        QFETCH(double, code);
        frame::DBSyncXE(parameterText(path_, QStringLiteral("7")).constData());
        // Written as try and catch because the wording is checked too, which
        // QVERIFY_THROWS_EXCEPTION does not do.
        try {
            frame::SetEmpresa(code);
            QFAIL("SetEmpresa accepted it");
        } catch (const Error &e) {
            QVERIFY2(
                e.message().startsWith(QStringLiteral("SetEmpresa recebeu um código de empresa que não é um número "
                                                      "finito")),
                qPrintable(e.message()));
        }
        QCOMPARE(currentCompany(connection()).toInt(), 7); // the session keeps its company
    }

    // Each wrong server setting names its own cause.
    void serverSettingsFailWithTheirOwnCause_data()
    {
        QTest::addColumn<QByteArray>("text"); // null: no DBSyncXE before the export
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty SERVER NAME")
            << QByteArray("SERVER NAME=\r\nUSER NAME=sessao\r\n")
            << QStringLiteral(
                   "O nome do servidor (SERVER NAME) está vazio: informe o identificador de conexão do banco de "
                   "produção, postgresql://SERVIDOR/BANCO para um servidor PostgreSQL, ou sqlite:<arquivo> para o banco "
                   "embutido.");
        QTest::newRow("no SERVER NAME line") << QByteArray("USER NAME=sessao\r\n")
                                             << QStringLiteral("O nome do servidor (SERVER NAME) está vazio: informe o "
                                                               "identificador de conexão do banco de produção, "
                                                               "postgresql://SERVIDOR/BANCO para um servidor "
                                                               "PostgreSQL, ou sqlite:<arquivo> para o banco embutido.");
        // The blank makes this another name, so SERVER NAME is missing as in the row above. The
        // message differs because it points to the line that nearly matches.
        QTest::newRow("a blank before the name")
            << QByteArray(" SERVER NAME=sqlite:/tmp/plant.db\r\nUSER NAME=sessao\r\n")
            << QStringLiteral(
                   "O texto de parâmetros não tem a linha SERVER NAME: a linha \" SERVER NAME=\" tem espaços "
                   "em volta do nome e não vale como SERVER NAME.");
        // The parameter text keeps blanks in values, so the name arrives with its blank in front.
        // It is refused and quoted, not trimmed.
        QTest::newRow("a blank before the value")
            << QByteArray("SERVER NAME= sqlite:/tmp/plant.db\r\nUSER NAME=sessao\r\n")
            << QStringLiteral(
                   "O nome do servidor (SERVER NAME) \" sqlite:/tmp/plant.db\" começa ou termina com espaço; "
                   "escreva-o sem espaços em volta.");
        QTest::newRow("export before DBSyncXE")
            << QByteArray()
            << QStringLiteral("DBSyncXE ainda não foi chamado: a biblioteca não tem os parâmetros de "
                              "conexão. Chame DBSyncXE primeiro.");
        QTest::newRow("production server without its driver")
            << QByteArray("SERVER NAME=PLANTA01\r\nUSER NAME=sessao\r\n")
            << QStringLiteral(
                   "O driver QOCI do Qt para o banco de produção (servidor \"PLANTA01\") não está instalado: "
                   "coloque o plug-in libqsqloci.so, compilado para este Qt 6, na pasta sqldrivers dos "
                   "plug-ins do Qt, com o cliente do banco instalado.");
    }

    void serverSettingsFailWithTheirOwnCause()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        // With the driver installed the call would get past the point this row tests. Comparing
        // with a QByteArray compares the characters of the tag, not two pointers.
        if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI"))
            && QTest::currentDataTag() == QByteArray("production server without its driver"))
            QSKIP("this machine has the production driver");
        try {
            // isNull() and not isEmpty(): a null text means that the report export is called with
            // no DBSyncXE() before it.
            if (text.isNull())
                frame::Ex_F_RCarcacasDesclassificadasPHV6(true);
            else
                frame::DBSyncXE(text.constData());
            QFAIL("returned normally");
        } catch (const Error &e) {
            QCOMPARE(e.message(), expected);
        }
        // None of these causes may leave a connection open, whether the call failed before
        // connecting or was never given parameters.
        QVERIFY(!connection().isOpen());
    }

    // Both rows end with a closed connection: the first is turned away at login, the second logs
    // in and fails at the role step.
    void connectFailuresReachTheHostWithoutThePassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("rolePassword");
        QTest::addColumn<bool>("open");
        QTest::newRow("wrong user password") << QStringLiteral("Nao-E-Esta-3310") << kRolePassword.toUtf8() << false;
        QTest::newRow("wrong role password") << kUserPassword << QByteArray("Papel-Errado-7") << false;
    }

    void connectFailuresReachTheHostWithoutThePassword()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, rolePassword);
        QFETCH(bool, open);
        qputenv("R11_ROLE_PASSWORD", rolePassword);
        const QByteArray text = parameterText(path_, QStringLiteral("1"), password);
        try {
            // atExportBoundary() turns the library's exceptions into r11ph::Error, the type the
            // host catches, so the handler below sees the message as the host would.
            frame::atExportBoundary([&] { frame::DBSyncXE(text.constData()); }, "DBSyncXE");
            QFAIL("DBSyncXE returned normally");
        } catch (const r11ph::Error &e) {
            const QString message = QString::fromStdString(e.message());
            QVERIFY(!message.isEmpty());
            QVERIFY2(!message.contains(password), e.what());
            QVERIFY2(!message.contains(QString::fromUtf8(rolePassword)), e.what());
        }
        QCOMPARE(connection().isOpen(), open);
        // The parameters stay stored.
        QCOMPARE(connection().param(data::Connection::kPassword), password);
    }

    // "kind" selects the exception thrown inside the boundary: 0 a library error, 1 a database
    // error, 2 a standard exception, 3 an error already in the host's type, 4 something that is no
    // exception class.
    void exportBoundaryCarriesTheMessage_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // A message that contains a password is replaced as a whole, and the replacement names the
        // export that failed.
        const QString omitted
            = QStringLiteral("SetEmpresa falhou; a mensagem do erro foi omitida porque continha uma senha.");
        QTest::newRow("library error") << QStringLiteral("S3gr3d0") << 0 << QStringLiteral("Tipo de dado inválido!")
                                       << QStringLiteral("Tipo de dado inválido!");
        // Our own messages hold no secret, whatever letters they share with one;
        // the database's words were checked where they came in (tst_sessionmodule).
        QTest::newRow("library error sharing the password's letters")
            << QStringLiteral("o") << 0 << QStringLiteral("Banco de dados não encontrado: demo2.db")
            << QStringLiteral("Banco de dados não encontrado: demo2.db");
        QTest::newRow("database error, checked where it came in")
            << QStringLiteral("demo") << 1 << QStringLiteral("O arquivo demo2.db não é um banco de dados de planta.")
            << QStringLiteral("O arquivo demo2.db não é um banco de dados de planta.");
        QTest::newRow("standard exception naming the password")
            << QStringLiteral("S3gr3d0") << 2 << QStringLiteral("falhou: S3gr3d0") << omitted;
        // The search ignores case: "S3GR3D0" counts as the password "S3gr3d0", as a server may
        // echo a login in capitals.
        QTest::newRow("the password in other letter case")
            << QStringLiteral("S3gr3d0") << 2 << QStringLiteral("LOGIN S3GR3D0 RECUSADO") << omitted;
        // Masked in place, a one-letter password would show through: "Usuári*** ***u senha inválid***s".
        QTest::newRow("one-letter password inside words")
            << QStringLiteral("o") << 2 << QStringLiteral("Usuário ou senha inválidos") << omitted;
        // The connection's password does not occur here; the match is on the role password that
        // init() put in the environment.
        QTest::newRow("the role password")
            << QStringLiteral("S3gr3d0") << 2 << QStringLiteral("papel %1 recusado").arg(kRolePassword) << omitted;
        // "demo" occurs only within demo2.db, the file set as the database below, so the message
        // is shown in full.
        QTest::newRow("the password's letters only in the file named") << QStringLiteral(
            "demo") << 2 << QStringLiteral("cannot open demo2.db") << QStringLiteral("cannot open demo2.db");
        // Apart from the file name, "demo" also stands alone after "login", and that second
        // occurrence is enough to omit the message.
        QTest::newRow("the file named and the password besides")
            << QStringLiteral("demo") << 2 << QStringLiteral("demo2.db: login demo recusado") << omitted;
        QTest::newRow("no password in it")
            << QStringLiteral("S3gr3d0") << 1 << QStringLiteral("ORA-00942: tabela não existe")
            << QStringLiteral("ORA-00942: tabela não existe");
        QTest::newRow("host error passes unchanged")
            << QStringLiteral("S3gr3d0") << 3 << QStringLiteral("já pronto") << QStringLiteral("já pronto");
        QTest::newRow("anything else") << QStringLiteral("S3gr3d0") << 4 << QString()
                                       << QStringLiteral("Erro inesperado na biblioteca do relatório R11.");
    }

    // Sets the parameters without connecting: the boundary needs the password to search for and
    // the database name to tell a file name from a leak.
    void exportBoundaryCarriesTheMessage()
    {
        QFETCH(QString, password);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        connection().setParam(data::Connection::kDatabase, QStringLiteral("sqlite:demo2.db"));
        connection().setParam(data::Connection::kPassword, password);
        try {
            frame::atExportBoundary(
                [&] {
                    switch (kind) {
                    case 0: throw Error(message);
                    case 1: throw DatabaseError(message);
                    case 2: throw std::runtime_error(message.toStdString());
                    case 3: throw r11ph::Error(message.toStdString());
                    // An int has no message to pass on, so the boundary has to fall back on its
                    // fixed text.
                    default: throw 42;
                    }
                },
                "SetEmpresa");
            QFAIL("returned normally");
        } catch (const r11ph::Error &e) {
            QCOMPARE(QString::fromStdString(e.message()), expected);
            // what() must carry the same text as message(), in UTF-8, for a host that knows only
            // std::exception.
            QCOMPARE(QString::fromUtf8(e.what()), expected);
        }
    }

    // After LibExit() an export must throw and must not bring the module, the dialog or a
    // connection back to life.
    void exportsAfterLibExitAreRefused()
    {
        frame::LibExit();
        QVERIFY_THROWS_EXCEPTION(Error, frame::DBSyncXE(parameterText(path_, QStringLiteral("1")).constData()));
        QVERIFY_THROWS_EXCEPTION(Error, frame::SetEmpresa(1));
        QVERIFY(!search::searchDialog);
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    // Covers a host that unloads the library without calling LibExit(): onUnload() must then
    // destroy the adopted window, the dialog, the module and the connection by itself.
    void unloadDestroysWhatIsLeftButNotTheHostsApplication()
    {
        frame::DBSyncXE(parameterText(path_, QStringLiteral("1")).constData());
        auto *window = new QDialog;
        frame::adoptWindow(window);
        window->show();
        window->close(); // closing only hides
        QPointer<QDialog> left = window;
        QPointer<QDialog> dialog = search::searchDialog;
        // The closed window still counts as adopted, since a QDialog without WA_DeleteOnClose
        // survives close().
        QCOMPARE(frame::adoptedWindowCount(), 1);
        frame::onUnload(); // without LibExit
        QVERIFY(!left);
        QVERIFY(!dialog);
        QVERIFY(!sessionModule);
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        // The application object belongs to the host, so it has to outlive the plug-in's clean-up.
        QVERIFY(qApp);
        frame::onLoad(); // for cleanup()
    }
};

// Creates the QApplication before the tests run, so each onLoad() finds an application object as
// it would in a host with windows.
QTEST_MAIN(tst_Plugin)
#include "tst_plugin.moc"

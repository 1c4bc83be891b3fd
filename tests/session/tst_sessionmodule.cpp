#include "base/errors.h"
#include "base/formatsettings.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "session/routines.h"
#include "session/sessionmodule.h"
#include "support/plantsession.h"

#include <QFile>
#include <QTest>

using namespace r11;
using namespace r11::test;
using session::SessionModule;

namespace {
const QString kNls = QStringLiteral("BEGIN TALVEX.SET_NLS_PARAMETERS; END;");
const QString kSetEmpresa = QStringLiteral("BEGIN TALVEX.PKG_TALVEX.SET_EMPRESA(:empresa); END;");
QString roleText(const QString &password)
{
    return QStringLiteral("SET ROLE TALVEX_USER IDENTIFIED BY \"%1\"").arg(password);
}
} // namespace

class tst_SessionModule : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;

private slots:
    void initTestCase()
    {
        // No role-password file of the machine's user may take part.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        path_ = makePlantDatabase(dir_);
        plantdb::install();
    }

    void init() { qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8()); }

    void setUpRunsRoleThenNlsThenCompanyOnEveryConnect()
    {
        StatementLog log;
        SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        connectTo(c, path_, QStringLiteral("1"));
        c.open();
        const QStringList setUp {roleText(kRolePassword), kNls, kSetEmpresa};
        QCOMPARE(log.texts, setUp);
        c.close();
        c.open();
        QCOMPARE(log.texts, setUp + setUp);
        QCOMPARE(currentCompany(c).toInt(), 1);
    }

    void failingSetUpLeavesTheConnectionClosedAndLaterStepsUnrun_data()
    {
        QTest::addColumn<QByteArray>("rolePassword");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("wrong role password") << QByteArray("Errada-5521") << QStringList {roleText("Errada-5521")};
        // A double quote could end the quoted password and change the statement: never sent.
        QTest::newRow("role password with a double quote") << QByteArray("a\" OR \"1") << QStringList {};
        QTest::newRow("no role password configured") << QByteArray() << QStringList {};
    }

    void failingSetUpLeavesTheConnectionClosedAndLaterStepsUnrun()
    {
        QFETCH(QByteArray, rolePassword);
        QFETCH(QStringList, texts);
        if (rolePassword.isNull())
            qunsetenv("R11_ROLE_PASSWORD");
        else
            qputenv("R11_ROLE_PASSWORD", rolePassword);
        StatementLog log;
        SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        connectTo(c, path_, QStringLiteral("12"));
        try {
            c.open();
            QFAIL("the open call must report the failed set-up");
        } catch (const Error &e) {
            if (!rolePassword.isEmpty())
                QVERIFY2(!e.message().contains(QString::fromUtf8(rolePassword)), qPrintable(e.message()));
        }
        // A session without its set-up is not connected: the next statement sets it up again.
        QVERIFY(!c.isOpen());
        QCOMPARE(log.texts, texts);
        QCOMPARE(c.connectCount(), 1);
        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        QCOMPARE(currentCompany(c).toInt(), 12);
        QCOMPARE(c.connectCount(), 2);
    }

    // "cp backup plant.db" empties the file and writes it again in place: the
    // open session failed on it for good. It fails while the file holds no
    // plant, and opens it again once it does.
    void aPlantFileWrittenAgainInPlaceIsOpenedAgain()
    {
        const QString copy = dir_.filePath(QStringLiteral("inplace.db"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(path_, copy));
        QFile original(copy);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        connectTo(c, copy, QStringLiteral("1"));
        const auto lines = [&] {
            data::Statement q(c);
            q.setText(QStringLiteral("SELECT COUNT(*) N FROM TALVEX_FIS.EMPRESA"));
            data::Dataset rows;
            q.fill(rows);
            return rows.value(0).toInt();
        };
        const int expected = lines();
        QVERIFY(expected > 0);
        const auto rewrite = [&](const QByteArray &content) {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(content), content.size());
        };
        rewrite(QByteArray());
        QVERIFY_THROWS_EXCEPTION(Error, lines());
        rewrite(bytes);
        QCOMPARE(lines(), expected);
        QCOMPARE(lines(), expected);
    }

    // A wrong role password "talvex" hid every refusal that names the role
    // TALVEX_USER: the name is everyone's, and the refusal now shows.
    void aRefusalNamingTheRoleShowsWhateverItsPassword()
    {
        qputenv("R11_ROLE_PASSWORD", "talvex");
        SessionModule sessionModule;
        connectTo(sessionModule.connection, path_, QStringLiteral("12"));
        try {
            sessionModule.connection.open();
            QFAIL("a wrong role password enabled the role");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("Senha inválida para o papel TALVEX_USER")),
                qPrintable(e.message()));
        }
    }

    void parameterChangeClosesAndTheNextStatementSetsUpAgain()
    {
        StatementLog log;
        SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        connectTo(c, path_, QStringLiteral("1"));
        c.open();
        data::Statement setCompany(c);
        setCompany.setText(kSetEmpresa);
        setCompany.bind(QStringLiteral("empresa"), 7.0);
        setCompany.execute();
        QCOMPARE(currentCompany(c).toInt(), 7);

        c.setParam(QStringLiteral("default company"), QStringLiteral("12"));
        QVERIFY(!c.isOpen());
        // Automatic connect: the next statement opens and sets up again.
        QCOMPARE(currentCompany(c).toInt(), 12);
        QCOMPARE(c.connectCount(), 2);
        QCOMPARE(log.texts.count(roleText(kRolePassword)), 2);
        QCOMPARE(log.texts.count(kNls), 2);
    }

    void defaultCompanyBecomesTheSessionCompany_data()
    {
        QTest::addColumn<QString>("defaultCompany"); // null: no entry
        QTest::addColumn<int>("company");
        QTest::newRow("12") << QStringLiteral("12") << 12;
        QTest::newRow("no entry") << QString() << 0;
        QTest::newRow("empty") << QStringLiteral("") << 0;
        QTest::newRow("letters") << QStringLiteral("doze") << 0;
        QTest::newRow("number then letters") << QStringLiteral("12a") << 0;
        // Read as numbers by the conversion, but no company has such a code.
        QTest::newRow("nan") << QStringLiteral("nan") << 0;
        QTest::newRow("inf") << QStringLiteral("inf") << 0;
        QTest::newRow("-infinity") << QStringLiteral("-infinity") << 0;
    }

    void defaultCompanyBecomesTheSessionCompany()
    {
        QFETCH(QString, defaultCompany);
        QFETCH(int, company);
        SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        connectTo(c, path_, defaultCompany);
        c.open();
        QCOMPARE(currentCompany(c).toDouble(), double(company));
    }

    // The database cuts the session under a live connection (as a server kills
    // a session or drops an idle one). The next statement connects again and
    // sets up the role, the date settings and the DEFAULT COMPANY again, once.
    void aLostSessionIsSetUpAgainByTheNextStatement_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("answers"); // the next statement gets its answer
        QTest::addColumn<int>("connects");
        QTest::newRow("session cut") << QStringLiteral("cut") << true << 2;
        QTest::newRow("the server refuses the new connection") << QStringLiteral("file gone") << false << 1;
        QTest::newRow("the new session is lost at once") << QStringLiteral("cut again") << false << 2;
    }

    void aLostSessionIsSetUpAgainByTheNextStatement()
    {
        QFETCH(QString, fault);
        QFETCH(bool, answers);
        QFETCH(int, connects);
        const QString path = makePlantDatabase(dir_, QString(fault).replace(QLatin1Char(' '), QLatin1Char('-')));
        SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        connectTo(c, path, QStringLiteral("1"));
        data::Statement setCompany(c);
        setCompany.setText(kSetEmpresa);
        setCompany.bind(QStringLiteral("empresa"), 7.0);
        setCompany.execute();
        QCOMPARE(currentCompany(c).toInt(), 7);

        plantdb::cutSession(c);
        if (fault == QLatin1String("file gone"))
            QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        if (fault == QLatin1String("cut again"))
            QObject::connect(&c, &data::Connection::opened, &c, [&c] { plantdb::cutSession(c); });

        if (answers) {
            StatementLog log; // (its dialect wraps the plant's, which the other rows cut)
            // The SetEmpresa company went with the old session; the set-up brought the default back.
            QCOMPARE(currentCompany(c).toInt(), 1);
            QCOMPARE(log.texts.mid(0, 3), (QStringList {roleText(kRolePassword), kNls, kSetEmpresa}));
            QVERIFY(c.isOpen());
        } else {
            QVERIFY_THROWS_EXCEPTION(DatabaseError, currentCompany(c));
            QVERIFY(!c.isOpen());
        }
        QCOMPARE(c.connectCount(), connects);
        QFile::rename(path + QStringLiteral(".away"), path);
    }

    // A list written to the session and read back by a later statement of the
    // same work: when the session is lost part-way, the list went with it, and
    // the whole work runs again on the new session.
    void workThatReadsItsOwnListRunsAgainAfterALoss_data()
    {
        QTest::addColumn<QList<int>>(
            "cutBeforeStep"); // per run of the work: the step before which the session is cut, 0 none
        QTest::addColumn<int>("runs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no loss") << QList<int> {0} << 1 << false;
        QTest::newRow("lost before the first statement") << QList<int> {1} << 1 << false;
        QTest::newRow("lost between writing and reading") << QList<int> {3, 0} << 2 << false;
        QTest::newRow("lost part-way twice") << QList<int> {3, 3} << 2 << true;
    }

    void workThatReadsItsOwnListRunsAgainAfterALoss()
    {
        QFETCH(QList<int>, cutBeforeStep);
        QFETCH(int, runs);
        QFETCH(bool, fails);
        SessionModule sessionModule;
        data::Connection &c = sessionModule.connection;
        connectTo(c, path_, QStringLiteral("1"));
        c.open();
        int run = 0;
        int listed = -1;
        auto work = [&] {
            const int cutAt = cutBeforeStep.value(run++);
            auto step = [&](int n) {
                if (n == cutAt)
                    plantdb::cutSession(c);
            };
            step(1);
            session::clearInClause(c, 4);
            step(2);
            session::insertInClause(c, 4, session::TaggedValue::int32(31));
            step(3);
            data::Statement read(c);
            read.add(QStringLiteral("SELECT COUNT(*) N FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 4"));
            data::Dataset d;
            read.fill(d);
            listed = d.value(0).toInt();
        };
        if (fails)
            QVERIFY_THROWS_EXCEPTION(DatabaseError, c.inOneSession(work));
        else
            c.inOneSession(work);
        QCOMPARE(run, runs);
        if (!fails)
            QCOMPARE(listed, 1);
    }

    void companyTextFollowsTheLibrarysDecimalSeparator()
    {
        QCOMPARE(session::companyFromText(QStringLiteral("7")), 7.0);
        const QChar separator = formatSettings().decimalSeparator;
        QCOMPARE(session::companyFromText(QStringLiteral("7") + separator + QStringLiteral("5")), 7.5);
    }

    void globalConnectionNeedsTheLibrary()
    {
        QVERIFY(!session::sessionModule);
        QVERIFY_THROWS_EXCEPTION(Error, session::globalConnection());
        SessionModule sessionModule;
        session::sessionModule = &sessionModule;
        QCOMPARE(&session::globalConnection(), &sessionModule.connection);
        session::sessionModule = nullptr;
    }

    // What the database says is checked for the password where it comes in;
    // what the library says itself is shown as it is. A password sharing
    // letters with the file named hides nothing; a short one inside the
    // database's own words still hides them whole (masked in place, it would
    // show through: "Usuári*** ***u senha inválid***s").
    void connectFailuresShowWhatHoldsNoPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("file"); // empty: the plant database
        QTest::addColumn<QByteArray>("content"); // of file; null: no such file
        QTest::addColumn<QString>("says"); // %1: the file's path
        const QString refused = QStringLiteral("Usuário ou senha inválidos; conexão recusada.");
        QTest::newRow("wrong password") << "Errada-3361" << QString() << QByteArray() << refused;
        QTest::newRow("one-letter wrong password inside the database's words")
            << "o" << QString() << QByteArray()
            << "O banco de dados recusou a conexão; a mensagem dele foi omitida porque continha a senha.";
        QTest::newRow("missing file holding the password's letters")
            << "demo"
            << "demo2.db" << QByteArray() << "Banco de dados não encontrado: %1";
        QTest::newRow("missing file, one-letter password")
            << "o"
            << "demo2.db" << QByteArray() << "Banco de dados não encontrado: %1";
        QTest::newRow("the database naming a file that holds the password's letters")
            << "demo"
            << "demo2-texto.db" << QByteArray(4096, 'x') << "O arquivo %1 não é um banco de dados de planta.";
    }

    void connectFailuresShowWhatHoldsNoPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        const QString path = file.isEmpty() ? path_ : dir_.filePath(file);
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        SessionModule sessionModule;
        connectTo(sessionModule.connection, path);
        sessionModule.connection.setParam(data::Connection::kPassword, password);
        try {
            sessionModule.connection.open();
            QFAIL("connected");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), says.arg(path));
        }
        QVERIFY(!sessionModule.connection.isOpen());
    }

    void destroyingTheLibraryClosesTheConnection()
    {
        auto sessionModule = std::make_unique<SessionModule>();
        connectTo(sessionModule->connection, path_, QStringLiteral("1"));
        sessionModule->connection.open();
        QCOMPARE(QSqlDatabase::connectionNames().size(), 1);
        sessionModule.reset();
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_SessionModule)
#include "tst_sessionmodule.moc"

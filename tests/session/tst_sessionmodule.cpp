#include "base/errors.h"
#include "base/formatsettings.h"
#include "plantsession.h"
#include "session/sessionmodule.h"

#include <QTest>

using namespace r11;
using namespace r11::test;
using session::SessionModule;

namespace {
const QString kNls = QStringLiteral("BEGIN TALVEX.SET_NLS_PARAMETERS; END;");
const QString kSetEmpresa = QStringLiteral("BEGIN TALVEX.PKG_TALVEX.SET_EMPRESA(:empresa); END;");
QString roleText(const QString &password) { return QStringLiteral("SET ROLE TALVEX_USER IDENTIFIED BY \"%1\"").arg(password); }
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
    }

    void init() { qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8()); }

    void setUpRunsRoleThenNlsThenCompanyOnEveryConnect()
    {
        StatementLog log;
        SessionModule library;
        data::Connection &c = library.connection;
        connectTo(c, path_, QStringLiteral("1"));
        c.open();
        const QStringList setUp{roleText(kRolePassword), kNls, kSetEmpresa};
        QCOMPARE(log.texts, setUp);
        c.close();
        c.open();
        QCOMPARE(log.texts, setUp + setUp);
        QCOMPARE(currentCompany(c).toInt(), 1);
    }

    void failingSetUpLeavesTheConnectionOpenAndLaterStepsUnrun_data()
    {
        QTest::addColumn<QByteArray>("rolePassword");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("wrong role password") << QByteArray("Errada-5521") << QStringList{roleText("Errada-5521")};
        // A double quote could end the quoted password and change the statement: never sent.
        QTest::newRow("role password with a double quote") << QByteArray("a\" OR \"1") << QStringList{};
        QTest::newRow("no role password configured") << QByteArray() << QStringList{};
    }

    void failingSetUpLeavesTheConnectionOpenAndLaterStepsUnrun()
    {
        QFETCH(QByteArray, rolePassword);
        QFETCH(QStringList, texts);
        if (rolePassword.isNull())
            qunsetenv("R11_ROLE_PASSWORD");
        else
            qputenv("R11_ROLE_PASSWORD", rolePassword);
        StatementLog log;
        SessionModule library;
        data::Connection &c = library.connection;
        connectTo(c, path_, QStringLiteral("12"));
        try {
            c.open();
            QFAIL("the open call must report the failed set-up");
        } catch (const Error &e) {
            if (!rolePassword.isEmpty())
                QVERIFY2(!e.message().contains(QString::fromUtf8(rolePassword)), qPrintable(e.message()));
        }
        QVERIFY(c.isOpen());
        QCOMPARE(log.texts, texts);
        QCOMPARE(c.connectCount(), 1);
    }

    void parameterChangeClosesAndTheNextStatementSetsUpAgain()
    {
        StatementLog log;
        SessionModule library;
        data::Connection &c = library.connection;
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
    }

    void defaultCompanyBecomesTheSessionCompany()
    {
        QFETCH(QString, defaultCompany);
        QFETCH(int, company);
        SessionModule library;
        data::Connection &c = library.connection;
        connectTo(c, path_, defaultCompany);
        c.open();
        QCOMPARE(currentCompany(c).toDouble(), double(company));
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
        SessionModule library;
        session::sessionModule = &library;
        QCOMPARE(&session::globalConnection(), &library.connection);
        session::sessionModule = nullptr;
    }

    void destroyingTheLibraryClosesTheConnection()
    {
        auto library = std::make_unique<SessionModule>();
        connectTo(library->connection, path_, QStringLiteral("1"));
        library->connection.open();
        QCOMPARE(QSqlDatabase::connectionNames().size(), 1);
        library.reset();
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_SessionModule)
#include "tst_sessionmodule.moc"

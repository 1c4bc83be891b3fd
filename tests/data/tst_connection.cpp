/*
 * Drives connections, statements and datasets against one SQLite file that initTestCase builds
 * once. Each test makes its own Connection, points it at a path through connectTo, and then either
 * opens it or lets the first statement do so. The LOTE table and its three rows are shared by the
 * whole run, so a test that inserts rows has to delete them again, or the row counts and positions
 * expected further down no longer hold.
 */
#include "base/errors.h"
#include "base/texts.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "plainsqlite.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QTest>

using namespace r11;
using namespace r11::data;

// Qt Test runs the private slots in the order they are declared, after initTestCase. connectTo
// stands above that section so that it is not taken for a test.
class tst_Connection : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;

    // Sets parameters only; the session starts later, at open() or at the first statement.
    void connectTo(Connection &c, const QString &path)
    {
        c.setParam(Connection::kDatabase, QStringLiteral("sqlite:") + path);
        c.setParam(Connection::kUserName, QStringLiteral("u"));
        c.setParam(Connection::kPassword, QStringLiteral("p"));
    }

private slots:
    void initTestCase()
    {
        installPassThroughDialect();
        // The dates are stored as text with midnight spelled out. SQLite compares them as strings,
        // so a bound QDate matches only because the dialect writes it as a full date and time too.
        path_ = makeSqliteFile(dir_,
            {
                // Declared types as the production server reports them.
                "CREATE TABLE LOTE (ID NUMBER(9,0), SEQ NUMBER(4,0), PH NUMBER(5,2), DATA DATE, NOME VARCHAR2(40))",
                "INSERT INTO LOTE VALUES (1, 12, 5.85, '2024-03-01 00:00:00', 'ANA')",
                "INSERT INTO LOTE VALUES (2, 7, 6.10, '2024-03-01 00:00:00', NULL)",
                "INSERT INTO LOTE VALUES (3, 9, 5.50, '2024-03-02 00:00:00', 'JOÃO')",
            });
    }

    void missingFileIsAnErrorAndIsNotCreated()
    {
        Connection c;
        const QString missing = dir_.filePath(QStringLiteral("absent.db"));
        connectTo(c, missing);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open());
        QVERIFY(!c.isOpen());
        // SQLite by default creates a missing file when it opens one, so the exception alone would
        // not show that the disk was left untouched.
        QVERIFY(!QFile::exists(missing));
    }

    void afterConnectRunsOnEveryConnectAndParamChangeCloses()
    {
        Connection c;
        int setups = 0;
        c.setAfterConnect([&](Connection &sender) {
            // On a mismatch QCOMPARE leaves only the lambda, before the count goes up, so the
            // check of setups after open() fails as well.
            QCOMPARE(&sender, &c);
            ++setups;
        });
        connectTo(c, path_);
        c.open();
        QCOMPARE(setups, 1);
        c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        QVERIFY(!c.isOpen());
        c.setParam(QStringLiteral("default company"), QStringLiteral("1")); // same value, other case: no change
        c.open();
        QCOMPARE(setups, 2);
        // Setting the value it already has leaves the open session alone, whereas adding the
        // parameter above and removing it below both close it.
        c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        QVERIFY(c.isOpen());
        QCOMPARE(c.param(QStringLiteral("Default Company")), QStringLiteral("1"));
        c.removeParam(QStringLiteral("DEFAULT COMPANY"));
        QVERIFY(!c.isOpen());
        QVERIFY(!c.hasParam(QStringLiteral("DEFAULT COMPANY")));
    }

    // A set-up that did not complete leaves no session behind: the next open
    // connects and sets up again.
    void failingAfterConnectClosesTheConnectionAgain()
    {
        Connection c;
        bool refuse = true;
        int setups = 0;
        c.setAfterConnect([&](Connection &) {
            ++setups;
            if (refuse)
                throw DatabaseError(QStringLiteral("papel recusado"));
        });
        connectTo(c, path_);
        // Nothing may hold the database any more when it is removed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open());
        QVERIFY(!c.isOpen());
        // Looks at every connection name registered with Qt in this process, so it also needs the
        // Connections of earlier tests to have removed theirs when destroyed.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        refuse = false;
        c.open();
        QVERIFY(c.isOpen());
        QCOMPARE(setups, 2);
        // The refused attempt counts too: one connect whose set-up threw, then one that completed.
        QCOMPARE(c.connectCount(), 2);
    }

    // The production driver's codes (native code, or "ORA-" in the text) for a
    // session that is gone; other refusals, and other drivers, are no loss.
    void connectionLossIsRecognised_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("databaseText");
        QTest::addColumn<QString>("nativeCode");
        QTest::addColumn<bool>("lost");
        const QString oci = QStringLiteral("QOCI");
        QTest::newRow("end-of-file on the channel") << oci << "ORA-03113: end-of-file on communication channel"
                                                    << "3113" << true;
        QTest::newRow("not connected") << oci << "ORA-03114: not connected to ORACLE"
                                       << "3114" << true;
        // The message pads the code to five digits, 00028, while the native code is plain 28; both
        // spellings have to mean the same number.
        QTest::newRow("session killed") << oci << "ORA-00028: your session has been killed"
                                        << "28" << true;
        QTest::newRow("idle time exceeded") << oci << "ORA-02396: exceeded maximum idle time, please connect again"
                                            << "2396" << true;
        QTest::newRow("lost contact") << oci << "ORA-03135: connection lost contact"
                                      << "3135" << true;
        QTest::newRow("not logged on") << oci << "ORA-01012: not logged on"
                                       << "1012" << true;
        QTest::newRow("instance terminated") << oci << "ORA-01092: ORACLE instance terminated. Disconnection forced"
                                             << "1092" << true;
        // With no native code, the number can only come from the ORA- prefix of the message.
        QTest::newRow("code only in the text") << oci << "ORA-03113: end-of-file on communication channel"
                                               << "" << true;
        QTest::newRow("table missing") << oci << "ORA-00942: table or view does not exist"
                                       << "942" << false;
        QTest::newRow("wrong password") << oci << "ORA-01017: invalid username/password; logon denied"
                                        << "1017" << false;
        // Codes must match as whole numbers: 1 is also the first digit of 1012 and 1092, which do
        // mean a lost session.
        QTest::newRow("unique key") << oci << "ORA-00001: unique constraint violated"
                                    << "1" << false;
        // The driver decides before the number does: 3113 has its meaning only under QOCI.
        QTest::newRow("same number, embedded driver") << "QSQLITE"
                                                      << "disk I/O error"
                                                      << "3113" << false;
    }

    void connectionLossIsRecognised()
    {
        QFETCH(QString, driver);
        QFETCH(QString, databaseText);
        QFETCH(QString, nativeCode);
        QFETCH(bool, lost);
        // Every row is built as a StatementError, even those for a dead session, so the answer
        // cannot come from Qt's error type and has to come from the code or the text.
        const QSqlError error(
            QStringLiteral("Unable to execute statement"), databaseText, QSqlError::StatementError, nativeCode);
        QCOMPARE(Connection::isConnectionLoss(driver, error), lost);
    }

    void statementConnectsAutomaticallyButNeverReconnectsByItself()
    {
        Connection c;
        connectTo(c, path_);
        Statement s(c);
        s.add(QStringLiteral("SELECT COUNT(*) N FROM LOTE"));
        Dataset d;
        s.fill(d);
        QVERIFY(c.isOpen());
        QCOMPARE(c.connectCount(), 1);
        c.close();
        QVERIFY(!c.isOpen()); // stays closed until the next statement
        // The same statement object opens the closed connection again, which makes the second
        // connect.
        s.fill(d);
        QCOMPARE(c.connectCount(), 2);
        QCOMPARE(d.value(QStringLiteral("n")).toInt(), 3);
    }

    // A statement kept prepared runs on the session it finds: closed and
    // opened again in between, it is prepared anew on the new session.
    void aKeptPreparedStatementFollowsANewSession()
    {
        Connection c;
        connectTo(c, path_);
        c.open();
        Statement insert(c);
        insert.keepPrepared();
        insert.add(QStringLiteral("INSERT INTO LOTE (ID, SEQ) VALUES (:ID, 1)"));
        insert.bind(QStringLiteral("ID"), 100);
        insert.execute();
        c.close();
        c.open();
        // Only the parameter is bound again; the SQL text and the wish to stay prepared carry over
        // from before the close.
        insert.bind(QStringLiteral("ID"), 101);
        insert.execute();
        Statement count(c);
        count.add(QStringLiteral("SELECT COUNT(*) N FROM LOTE WHERE ID IN (100, 101)"));
        Dataset d;
        count.fill(d);
        // Row 100 was written in the first session and row 101 in the second, so 2 proves that
        // both inserts took effect.
        QCOMPARE(d.value(QStringLiteral("n")).toInt(), 2);
        // Later tests need the original three rows: with these two left in, SEQ 1 would sort first
        // and the second row by SEQ would no longer be 9.
        Statement tidy(c);
        tidy.add(QStringLiteral("DELETE FROM LOTE WHERE ID IN (100, 101)"));
        tidy.execute();
    }

    void parametersBindByNameOnceForRepeatedNames()
    {
        Connection c;
        connectTo(c, path_);
        Statement s(c);
        // :Data and :DATA are one parameter, so the single bind below fills both places.
        s.add(QStringLiteral("SELECT SEQ FROM LOTE WHERE (DATA = :Data OR DATA = :DATA)"));
        // The quoted ':data' is a string literal and must not be taken for a parameter. Lot 9
        // drops out by its date, and lot 7 fails :min as well as the name test.
        s.add(QStringLiteral("  AND NOME <> ':data' AND SEQ > :min ORDER BY SEQ"));
        s.bind(QStringLiteral("data"), QDate(2024, 3, 1));
        s.bind(QStringLiteral("MIN"), 8);
        Dataset d;
        s.fill(d);
        QCOMPARE(d.recordCount(), 1); // ANA's lot 12; the NULL name fails "<>"
        QCOMPARE(d.value(0).toInt(), 12);
    }

    void databaseRefusalCarriesTheDatabaseMessage()
    {
        Connection c;
        connectTo(c, path_);
        Statement s(c);
        s.add(QStringLiteral("SELECT NADA FROM LOTE"));
        try {
            s.execute();
            // Reached only when execute() does not throw; QFAIL records the failure and returns
            // from the test.
            QFAIL("expected a database error");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("NADA")), qPrintable(e.message()));
        }
    }

    void datasetDeliversMappedTypesAndFieldsWithoutCase()
    {
        Connection c;
        connectTo(c, path_);
        Statement s(c);
        s.add(QStringLiteral("SELECT ID, SEQ, PH, DATA, NOME, :d P_DATA FROM LOTE ORDER BY ID"));
        s.bind(QStringLiteral("d"), QDate(2024, 3, 1));
        Dataset d;
        s.fill(d);
        QCOMPARE(d.columnNames(), QStringList({"ID", "SEQ", "PH", "DATA", "NOME", "P_DATA"}));
        // The declared type decides the mapping: NUMBER(9,0) gives Bcd, NUMBER(4,0) fits Int16,
        // and the two decimals of NUMBER(5,2) make it a Double.
        QCOMPARE(d.column(0).type, FieldType::Bcd);
        QCOMPARE(d.column(1).type, FieldType::Int16);
        QCOMPARE(d.column(2).type, FieldType::Double);
        QCOMPARE(d.column(3).type, FieldType::DateTimeStamp);
        QCOMPARE(d.column(5).type, FieldType::DateTimeStamp); // a bound date comes back as a date
        QCOMPARE(d.recordCount(), 3);
        QCOMPARE(d.value(QStringLiteral("ph")).toDouble(), 5.85);
        QCOMPARE(d.value(QStringLiteral("Data")).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        QCOMPARE(d.value(QStringLiteral("p_data")).toDateTime().date(), QDate(2024, 3, 1));
        d.next();
        QVERIFY(d.value(QStringLiteral("NOME")).isNull());
        QCOMPARE(r11::displayText(d.value(QStringLiteral("NOME"))), QString());
        // An unknown field name throws, unlike a NULL in a known column, which comes back as a
        // null value.
        QVERIFY_THROWS_EXCEPTION(Error, d.value(QStringLiteral("NAO_EXISTE")));
        d.next();
        // The third next() in all: from row 1 they lead to rows 2 and 3 and then past the end.
        d.next();
        QVERIFY(d.eof());
        QVERIFY(d.value(0).isNull()); // past the end there is no value, and no failure
    }

    void editPostAndBookmarksStayInMemory()
    {
        Connection c;
        connectTo(c, path_);
        Statement s(c);
        // SEL is a constant 0 in every row, so any other value must come from an edit. By SEQ the
        // rows are 7, 9 and 12.
        s.add(QStringLiteral("SELECT 0 SEL, SEQ FROM LOTE ORDER BY SEQ"));
        Dataset d;
        // The dataset gets the statement's address so that open() can run it again; the statement
        // is declared first and therefore outlives it.
        d.setQuery(&s);
        d.open();
        d.next();
        // Marks the second row, SEQ 9, the only one edited below.
        const auto mark = d.bookmark();
        d.edit();
        d.setValue(QStringLiteral("sel"), 1);
        d.post();
        d.first();
        // The first row, SEQ 7, still has 0: the edit touched the current row and not the whole
        // column.
        QCOMPARE(d.value(QStringLiteral("SEL")).toInt(), 0);
        d.gotoBookmark(mark);
        QCOMPARE(d.value(QStringLiteral("SEL")).toInt(), 1);
        QCOMPARE(d.value(QStringLiteral("SEQ")).toInt(), 9);
        d.close();
        d.open(); // reopening runs the query again: edits are gone
        // The mark from before the close is used on the newly loaded rows. The same query in the
        // same order puts SEQ 9 there again, now with its 0 from the database.
        d.gotoBookmark(mark);
        QCOMPARE(d.value(QStringLiteral("SEL")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_Connection)
#include "tst_connection.moc"

// The server's failures as a plant's user reads them: one line, a Portuguese
// opening for the conditions a plant meets, the server's words kept after it.
#include "plantserver/servermessages.h"

#include <QTest>

using namespace r11::plantserver;

// Each data row is one driver text and the single line made of it. The test takes two steps, first
// splitting the code off the words and then joining an opening to them, so a row fails if either
// step goes wrong.
class ServerMessagesTest : public QObject {
    Q_OBJECT
private slots:
    void oneLineEach_data()
    {
        QTest::addColumn<QString>("driverText"); // as Qt's driver gives it
        QTest::addColumn<QString>("shown");
        QTest::newRow("too many connections")
            << "too many connections for role \"eva\"\n(53300)"
            << "O servidor PostgreSQL recusou a conexão: há conexões demais (deste usuário ou ao todo); tente de novo "
               "mais tarde ou peça ao administrador do servidor um limite maior: too many connections for role \"eva\"";
        QTest::newRow("a read-only server") << "cannot execute CREATE TABLE in a read-only transaction\n(25006)"
                                            << "O servidor PostgreSQL só aceita leituras nesta conexão (uma réplica, "
                                               "ou uma transação só de leitura): cannot execute CREATE TABLE in a "
                                               "read-only transaction";
        QTest::newRow("a number too large") << "numeric field overflow\n(22003)"
                                            << "Um número não cabe no tipo da sua coluna: numeric field overflow";
        // Here the code is 57P01, with a letter in it, so the code has to be handled as text and
        // not as a number.
        QTest::newRow("a class of codes: the session ended")
            << "terminating connection due to administrator command\n(57P01)"
            << "O servidor PostgreSQL encerrou a sessão (parado, reiniciado ou por um administrador): terminating "
               "connection due to administrator command";
        // The line break becomes a space and the two spaces after "DETAIL:" become one, so runs of
        // white space are folded, not just line breaks replaced.
        QTest::newRow("a deadlock, its detail on one line")
            << "deadlock detected\nDETAIL:  Process 1 waits for ShareLock\n(40P01)"
            << "O servidor PostgreSQL desfez o comando por um impasse com outra sessão; tente de novo: deadlock "
               "detected DETAIL: Process 1 waits for ShareLock";
        // These words are already in Portuguese, so they come out with only the code line gone and
        // no second opening in front.
        QTest::newRow("the plant's own words stand") << "Senha inválida para o papel TALVEX_USER.\n(28P01)"
                                                     << "Senha inválida para o papel TALVEX_USER.";
        QTest::newRow("a code of no condition of the table") << "syntax error at or near \"FROM\"\n(42601)"
                                                             << "syntax error at or near \"FROM\"";
        QTest::newRow("no code at all") << "server closed the connection unexpectedly"
                                        << "server closed the connection unexpectedly";
    }
    void oneLineEach()
    {
        QFETCH(QString, driverText);
        QFETCH(QString, shown);
        QString state;
        // This must come before plantMessage: it fills state, which the next line reads, and takes
        // off the "(53300)" line that no expected text holds.
        const QString words = withoutStateSuffix(driverText, &state);
        QCOMPARE(plantMessage(state, words), shown);
        // This states the one-line rule apart from the table, so a row whose expected text held a
        // line break by mistake would still fail.
        QVERIFY(!plantMessage(state, words).contains(QLatin1Char('\n')));
    }
};

QTEST_APPLESS_MAIN(ServerMessagesTest)
#include "tst_servermessages.moc"

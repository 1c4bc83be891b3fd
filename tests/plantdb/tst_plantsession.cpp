// Logging in to the embedded plant database through the data layer: refused
// logins and roles, the authorizer, what each connection keeps to itself.
#include "base/errors.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "plantdb/passwordhash.h"
#include "plantdb/plantdialect.h"
#include "plantdb/plantfile.h"
#include "support/plantfixture.h"
#include "support/statements.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <openssl/evp.h>

using namespace r11;
using namespace r11::plantdb;
using namespace r11::plantdb::test;

namespace {

// Runs one query through the data layer and returns the first column of its first row. A query
// without rows gives an invalid QVariant, which toInt() turns into 0 and toString() into an empty
// text, so an expected 0 can also mean that no row came back.
QVariant scalar(data::Connection &c, const QString &sql, const QVariantMap &binds = {})
{
    data::Statement q(c);
    q.setText(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it)
        q.bind(it.key(), it.value());
    data::Dataset d;
    q.fill(d);
    return d.recordCount() ? d.valueAt(0, 0) : QVariant();
}

} // namespace

// QTest pairs slots by name: refused() runs once for each row of refused_data(), and a renamed
// test loses its rows unless both names change.
class tst_PlantSession : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void loginDerivesOneKeyWhoeverAsks_data();
    void loginDerivesOneKeyWhoeverAsks();
    void missingFileIsNeverCreated();
    void notAPlantDatabase_data();
    void notAPlantDatabase();
    void authorizerGuardsTablesPastTheRewriter();
    void listsArePrivateToEachConnection();
    void companyAndDatesBelongToTheConnection();
    void sessionFunctions();
    void boundValues();
    void declaredTypesReachTheDataset();
    void passwordHash_data();
    void passwordHash();
    void passwordHashAgreesWithTheCryptoLibrary();
    void storedHashOutsideItsBoundsIsDamage_data();
    void storedHashOutsideItsBoundsIsDamage();
};

void tst_PlantSession::refused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("rolePassword");
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<QString>("message");

    // This row and the next expect the same words, so the answer does not tell a wrong password
    // from an unknown name.
    QTest::newRow("wrong user password") << "ana"
                                         << "senha-errada" << kRolePassword << true << "Usuário ou senha inválidos";
    QTest::newRow("unknown user") << "zeca"
                                  << "senha-errada" << kRolePassword << true << "Usuário ou senha inválidos";
    QTest::newRow("wrong role password") << "ana" << kAnaPassword << "papel errado" << true
                                         << "Senha inválida para o papel TALVEX_USER";
    // The login itself is good here. With setUp false the role is never enabled, and the refusal
    // comes from the query.
    QTest::newRow("table read before the role")
        << "ana" << kAnaPassword << QString() << false
        << "Acesso negado a tabela TALVEX_PEC.LOTE_ABATE: o papel TALVEX_USER não está habilitado.";
}

void tst_PlantSession::refused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, rolePassword);
    QFETCH(bool, setUp);
    QFETCH(QString, message);
    PlantFixture fixture;
    // The file's bytes before the attempt, compared at the end: a refused login or read must leave
    // nothing written.
    const QByteArray before = fixture.contents();
    // The three steps can each be the one that throws: connect() for a bad user or password,
    // setUpSession() for a bad role password, the query for a role left off. The first failure
    // skips the rest, and its text is what is checked.
    const QString error = failure([&] {
        auto c = fixture.connect(user, password, 1, false);
        if (setUp)
            setUpSession(*c, rolePassword, 1);
        scalar(*c, QStringLiteral("select count(*) from talvex_pec.lote_abate"));
    });
    QVERIFY2(error.contains(message), qPrintable(error));
    // The message may end up on a screen or in a log, so it must not repeat the password that was
    // typed.
    QVERIFY(!error.contains(password));
    // Every string contains the empty one, so without this guard the row that has no role password
    // would fail.
    if (!rolePassword.isEmpty())
        QVERIFY(!error.contains(rolePassword));
    QCOMPARE(fixture.contents(), before);
}

void tst_PlantSession::loginDerivesOneKeyWhoeverAsks_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("connects");
    // The user is created as "carla" and logs in as "Carla": letter case in the name does not
    // matter.
    QTest::newRow("a user and her password") << "Carla"
                                             << "senha-da-carla" << true;
    QTest::newRow("a user and a wrong password") << "carla"
                                                 << "senha-errada" << false;
    QTest::newRow("a name that is no user") << "zeca"
                                            << "senha-errada" << false;
    // The name joins two names with a line break, and must match neither of them.
    QTest::newRow("a name with a line break") << "carla\nana"
                                              << "senha-errada" << false;
    // A very long name must cost no extra derivation and get the same answer as a short one.
    QTest::newRow("a name of 100000 characters") << QString(100000, QLatin1Char('c')) << "senha-errada" << false;
}

void tst_PlantSession::loginDerivesOneKeyWhoeverAsks()
{
    // Whether the name is a user's must not show in the time of the answer:
    // each login derives exactly one key, of the strength a new password
    // gets, known user or not.
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, connects);
    PlantFixture fixture;
    // The user is added through a handle of its own, closed before the login opens the file.
    sqlite3 *db = PlantFile::open(fixture.path());
    PlantFile::createUser(db, QStringLiteral("carla"), QStringLiteral("senha-da-carla"), {});
    sqlite3_close(db);

    // The tally keeps adding up, so only differences mean anything. It is read after createUser(),
    // which leaves the work of setting up the file and the user out of the count.
    const PasswordHash::Tally before = PasswordHash::tally();
    const QString error = failure([&] { fixture.connect(user, password, 1, false); });
    const PasswordHash::Tally after = PasswordHash::tally();
    // An empty text from failure() means that nothing was thrown, so it must be empty exactly for
    // the row that connects.
    QCOMPARE(error.isEmpty(), connects);
    if (!connects)
        QCOMPARE(error, QStringLiteral("Usuário ou senha inválidos; conexão recusada."));
    // Both counts are needed: two derivations of half the rounds would pass the second check
    // alone, and one weaker derivation would pass the first.
    QCOMPARE(after.derivations - before.derivations, quint64(1));
    QCOMPARE(after.iterations - before.iterations, quint64(PasswordHash::kIterations));
}

void tst_PlantSession::missingFileIsNeverCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nao-existe.db"));
    install();
    data::Connection c;
    c.setParam(data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
    c.setParam(data::Connection::kUserName, QStringLiteral("ana"));
    c.setParam(data::Connection::kPassword, kAnaPassword);
    QVERIFY(failure([&] { c.open(); }).contains(QStringLiteral("não encontrado")));
    // SQLite creates a missing file by default when it opens one, so the error alone does not
    // prove that a mistyped path leaves no empty database behind.
    QVERIFY(!QFile::exists(path));
}

void tst_PlantSession::notAPlantDatabase_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("text file") << QByteArray("isto não é um banco\n");
    // The empty value is a mark, not the file's contents: the test then builds a real SQLite file
    // with a table of its own.
    QTest::newRow("another SQLite database") << QByteArray();
}

void tst_PlantSession::notAPlantDatabase()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outro.db"));
    if (contents.isEmpty()) {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // SQLite writes nothing until something is stored; without this table the file would have
        // no bytes and would not be a database of another kind.
        sqlite3_exec(db, "CREATE TABLE T (A)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else {
        // This QFile lives only in this block, and its destructor flushes and closes it before the
        // file is read below.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    install();
    data::Connection c;
    c.setParam(data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
    c.setParam(data::Connection::kUserName, QStringLiteral("ana"));
    c.setParam(data::Connection::kPassword, kAnaPassword);
    const QString error = failure([&] { c.open(); });
    // Either wording is accepted: the plant's own for a database without its tables, or SQLite's
    // for a file that is no database.
    QVERIFY2(error.contains(QStringLiteral("não é um banco de dados de planta"))
            || error.contains(QStringLiteral("not a database")),
        qPrintable(error));
    QVERIFY(!c.isOpen());
    // The first readAll() left the position at the end, and a second one from there would return
    // nothing.
    f.seek(0);
    QCOMPARE(f.readAll(), before);
}

void tst_PlantSession::authorizerGuardsTablesPastTheRewriter()
{
    PlantFixture fixture;
    auto c = fixture.connect(QStringLiteral("ana"), kAnaPassword, 1, false);
    // A QSqlQuery on the bare connection goes past data::Statement, so what refuses here is the
    // check inside SQLite and not any rewriting of the text.
    QSqlQuery raw(c->database());
    // Inside the quotes the dot is part of one table name, as the table is stored in the file; it
    // does not separate a schema from a table.
    QVERIFY(!raw.exec(QStringLiteral("SELECT COUNT(*) FROM \"TALVEX_PEC.LOTE_ABATE\"")));
    QVERIFY(!raw.exec(QStringLiteral("SELECT * FROM R11_USUARIO")));
    setUpSession(*c, kRolePassword, 1);
    // The same statement as before now runs on the same connection, which shows that the earlier
    // refusal was for the role and not for the SQL.
    QVERIFY2(
        raw.exec(QStringLiteral("SELECT COUNT(*) FROM \"TALVEX_PEC.LOTE_ABATE\"")), qPrintable(raw.lastError().text()));
    QVERIFY(!raw.exec(QStringLiteral("SELECT * FROM R11_USUARIO"))); // the hashes stay out of reach
    // Enabling the role gives no right to change the table that holds the roles.
    QVERIFY(!raw.exec(QStringLiteral("DELETE FROM R11_PAPEL")));
    // A routine that reads tables refuses too while the role is off.
    auto other = fixture.connect(QStringLiteral("ana"), kAnaPassword, 1, false);
    // A new connection starts with the role off although the other one has enabled it. The message
    // must name the routine that was called, as the user wrote no table in the query.
    QVERIFY(failure([&] {
        scalar(*other, QStringLiteral("SELECT TALVEX.PERMISSAO_EMPRESA(1) FROM DUAL"));
    }).contains(QStringLiteral("TALVEX.PERMISSAO_EMPRESA")));
}

void tst_PlantSession::listsArePrivateToEachConnection()
{
    PlantFixture fixture;
    auto a = fixture.connect();
    auto b = fixture.connect(QStringLiteral("beto"), kBetoPassword, 2);
    auto insert = [](data::Connection &c, int value) {
        data::Statement q(c);
        for (const QString &line : insertList(kColumnNumero))
            q.add(line);
        // Both connections use the same key, 4, so only their being separate keeps the numbers
        // apart; with a shared list each would read 1, 2 and 3.
        q.bind(QStringLiteral("CHAVE"), 4);
        q.bind(QStringLiteral("DADOS"), value);
        q.execute();
    };
    insert(*a, 1);
    insert(*a, 2);
    insert(*b, 3);
    auto listed = [](data::Connection &c) {
        data::Statement q(c);
        // Without the ORDER BY the rows could come in any order, and the comparison with a fixed
        // list would depend on luck.
        q.setText(QStringLiteral("SELECT NUMERO FROM TALVEX.CLAUSULA_IN WHERE CHAVE = 4 ORDER BY NUMERO"));
        data::Dataset d;
        q.fill(d);
        QList<int> out;
        for (int r = 0; r < d.recordCount(); ++r)
            out << d.valueAt(r, 0).toInt();
        return out;
    };
    QCOMPARE(listed(*a), (QList<int> {1, 2}));
    QCOMPARE(listed(*b), (QList<int> {3}));
    // Clearing key 4 on one connection must leave the other's entries under that same key.
    data::Statement clear(*a);
    clear.setText(kClearList);
    clear.bind(QStringLiteral("Chave"), 4);
    clear.execute();
    QCOMPARE(listed(*a), QList<int> {});
    QCOMPARE(listed(*b), (QList<int> {3}));
}

void tst_PlantSession::companyAndDatesBelongToTheConnection()
{
    PlantFixture fixture;
    auto withNls = fixture.connect(QStringLiteral("ana"), kAnaPassword, 2);
    auto withoutNls = fixture.connect(QStringLiteral("ana"), kAnaPassword, 1, false);
    // Only the role is enabled on this connection, so it can read the tables while its company and
    // date format stay unset.
    data::Statement role(*withoutNls);
    role.setText(roleStatement(kRolePassword));
    role.execute();
    const QString get = QStringLiteral("SELECT TALVEX.PKG_TALVEX.GET_EMPRESA FROM DUAL");
    QCOMPARE(scalar(*withNls, get).toInt(), 2);
    QCOMPARE(scalar(*withoutNls, get).toInt(), 0); // never set on this connection
    // The date is given as plain text, day first: 4 March 2024, the day that boundValues() finds
    // four lots for with a real date.
    const QString lots = QStringLiteral("select count(*) from talvex_pec.lote_abate l where l.data = '04/03/2024'");
    QCOMPARE(scalar(*withNls, lots).toInt(), 4);
    // Without the session's date format the text equals no stored date: the query gives no error,
    // it just counts nothing.
    QCOMPARE(scalar(*withoutNls, lots).toInt(), 0); // a text that is no date yet
}

void tst_PlantSession::sessionFunctions()
{
    PlantFixture fixture;
    // Sets the plant's clock 7200 seconds ahead. It is written before the connection is made, so
    // the session starts with it in place.
    fixture.write(QStringLiteral("UPDATE R11_CONFIG SET VALOR = 7200 WHERE CHAVE = 'DESVIO_RELOGIO_SEGUNDOS'"));
    auto c = fixture.connect();
    QCOMPARE(scalar(*c, QStringLiteral("SELECT TRIM(USER) FROM DUAL")).toString(), QStringLiteral("ANA"));
    QCOMPARE(scalar(*c, QStringLiteral("SELECT TALVEX.PERMISSAO_EMPRESA(1) FROM DUAL")).toInt(), 1);
    QCOMPARE(scalar(*c, QStringLiteral("SELECT TALVEX.PERMISSAO_EMPRESA(4) FROM DUAL")).toInt(), 0);
    const QDateTime server = scalar(*c, kServerClock).toDateTime();
    // secsTo() counts from this machine's time to the server's, so a server ahead gives a positive
    // number, here about 7200.
    const qint64 ahead = QDateTime::currentDateTime().secsTo(server);
    // Ten seconds either way leave room for the time the query takes and for times cut to whole
    // seconds.
    QVERIFY2(ahead > 7190 && ahead < 7210, qPrintable(QString::number(ahead)));
}

void tst_PlantSession::boundValues()
{
    PlantFixture fixture;
    auto c = fixture.connect();
    const QString byDate = QStringLiteral("SELECT COUNT(*) FROM TALVEX_PEC.LOTE_ABATE WHERE DATA = :D");
    QCOMPARE(scalar(*c, byDate, {{QStringLiteral("D"), QDate(2024, 3, 4)}}).toInt(), 4);
    // A date and time at midnight must match a stored day just as a bare date does.
    QCOMPARE(scalar(*c, byDate, {{QStringLiteral("D"), QDateTime(QDate(2024, 3, 5), QTime(0, 0))}}).toInt(), 1);
    // A null text and an empty one must both reach the database as NULL, so NVL gives its second
    // argument in both cases.
    QCOMPARE(
        scalar(*c, QStringLiteral("SELECT NVL(:T, 'nulo') FROM DUAL"), {{QStringLiteral("T"), QString()}}).toString(),
        QStringLiteral("nulo"));
    QCOMPARE(scalar(*c, QStringLiteral("SELECT NVL(:T, 'nulo') FROM DUAL"), {{QStringLiteral("T"), QStringLiteral("")}})
                 .toString(),
        QStringLiteral("nulo"));
}

void tst_PlantSession::declaredTypesReachTheDataset()
{
    PlantFixture fixture;
    auto c = fixture.connect();
    data::Statement q(*c);
    q.setText(kReport);
    q.bind(QStringLiteral("ID_LINHA_PRODUCAO"), 10.0);
    q.bind(QStringLiteral("DATA_ABATE"), QDate(2024, 3, 4));
    // A filter value of 0 in this and the next bind; each parameter of the report needs a value
    // even when it does not narrow the rows.
    q.bind(QStringLiteral("FILTRARLOTE"), 0);
    q.bind(QStringLiteral("FILTRARCAMARA"), 0);
    data::Dataset d;
    q.fill(d);
    auto column = [&](const char *name) { return d.column(d.indexOf(QLatin1String(name))); };
    // Precision counts all digits and scale those after the point: 5 and 2 allow up to 999.99.
    QCOMPARE(column("VALOR_PH").precision, 5);
    QCOMPARE(column("VALOR_PH").scale, 2);
    QCOMPARE(column("VALOR_PH").type, data::FieldType::Double);
    QCOMPARE(column("SEQUENCIA_ABATE").precision, 6);
    // Six digits without decimals fit in 32 bits, so the column arrives as an integer and not as a
    // double.
    QCOMPARE(column("SEQUENCIA_ABATE").type, data::FieldType::Int32);
    QCOMPARE(column("LOTE").precision, 9);
    QCOMPARE(column("DATA_ABERTURA_CAMARA").type, data::FieldType::DateTimeStamp);
}

void tst_PlantSession::passwordHash_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("key");
    // Published PBKDF2-HMAC-SHA256 vectors.
    QTest::newRow("one iteration") << QByteArray("passwd") << QByteArray("salt") << 1
                                   << QByteArray::fromHex(
                                          "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    QTest::newRow("80000 iterations") << QByteArray("Password") << QByteArray("NaCl") << 80000
                                      << QByteArray::fromHex(
                                             "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                                             "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

void tst_PlantSession::passwordHash()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, key);
    QCOMPARE(PasswordHash::pbkdf2(password, salt, iterations, int(key.size())), key);
    // The fewest rounds allowed keep the three derivations that follow quick; what is checked does
    // not depend on their number.
    const PasswordHash stored = PasswordHash::make(QString::fromUtf8(password), PasswordHash::kMinIterations);
    QVERIFY(stored.matches(QString::fromUtf8(password)));
    QVERIFY(!stored.matches(QString::fromUtf8(password) + QLatin1Char('x')));
    // The same password hashed twice must get two salts, so equal passwords do not show as equal
    // hashes.
    QVERIFY(stored.salt != PasswordHash::make(QString::fromUtf8(password), PasswordHash::kMinIterations).salt);
}

// The derivation is our own loop over SHA-256: the crypto library's PBKDF2
// is the reference, over the lengths where HMAC and PBKDF2 change course
// (a key past one block is hashed first; a salt past a block; a result of
// more than one block, or of part of one).
void tst_PlantSession::passwordHashAgreesWithTheCryptoLibrary()
{
    // The pattern starts with a zero byte and holds bytes above 127, so code that stopped at the
    // zero or took the bytes for text would give another key.
    const QByteArray bytes = QByteArray::fromHex("00ff7f80c3a9") + QByteArray("senha-do-plant\xc3\xa9io-0123456789");
    // Repeats the pattern once more than needed and cuts it to n bytes. The pattern has 35 bytes:
    // for n = 200 it is repeated 200 / 35 + 1 = 6 times, 210 bytes; for n = 0 the result is empty.
    auto sized = [&](int n) { return bytes.repeated(n / bytes.size() + 1).left(n); };
    struct Case {
        int password, salt, iterations, length;
    };
    // Passwords of 63, 64 and 65 bytes lie around SHA-256's 64-byte block. Result lengths cover
    // part of a block (1), a block and one byte (33), two whole blocks (64), and three blocks and
    // 4 bytes (100).
    const Case cases[] = {{0, 16, 1, 32}, {1, 16, 2, 32}, {63, 8, 3, 32}, {64, 16, 1000, 32}, {65, 16, 1000, 32},
        {200, 16, 7, 32}, {10, 0, 5, 32}, {10, 55, 5, 32}, {10, 56, 5, 32}, {10, 130, 5, 32}, {10, 16, 5, 1},
        {10, 16, 5, 33}, {10, 16, 5, 64}, {10, 16, 5, 100}};
    for (const Case &c : cases) {
        const QByteArray password = sized(c.password);
        // Base64 is never shorter than its input, so the cut leaves exactly c.salt characters, and
        // the salt differs from the password even where their lengths are equal.
        const QByteArray salt = sized(c.salt).toBase64().left(c.salt);
        QByteArray expected(c.length, '\0');
        // The library returns 1 on success. Without this check a failed call would leave the
        // expected key all zeros and put the blame on our loop.
        QCOMPARE(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                     reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), c.iterations,
                     EVP_sha256(), c.length, reinterpret_cast<unsigned char *>(expected.data())),
            1);
        QVERIFY2(PasswordHash::pbkdf2(password, salt, c.iterations, c.length) == expected,
            qPrintable(QStringLiteral("password %1 bytes, salt %2, %3 rounds, %4 bytes")
                           .arg(c.password)
                           .arg(c.salt)
                           .arg(c.iterations)
                           .arg(c.length)));
    }
}

void tst_PlantSession::storedHashOutsideItsBoundsIsDamage_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    // 2^31 - 1 iterations once kept a login computing for hours.
    QTest::newRow("user, 2147483647 iterations") << "R11_USUARIO"
                                                 << "ITERACOES" << QVariant(qint64(2147483647));
    // Cut to 32 bits, 2^40 becomes 0, so the value has to be judged at its full width.
    QTest::newRow("user, 2^40 iterations, beyond an int") << "R11_USUARIO"
                                                          << "ITERACOES" << QVariant(qint64(1) << 40);
    // This row and the next stand one step outside each limit and are computed from the constants,
    // so they follow if the limits change.
    QTest::newRow("user, one more than the most") << "R11_USUARIO"
                                                  << "ITERACOES" << QVariant(qint64(PasswordHash::kMaxIterations) + 1);
    QTest::newRow("user, one less than the fewest")
        << "R11_USUARIO"
        << "ITERACOES" << QVariant(qint64(PasswordHash::kMinIterations) - 1);
    QTest::newRow("user, negative iterations") << "R11_USUARIO"
                                               << "ITERACOES" << QVariant(qint64(-5));
    QTest::newRow("user, a salt of 4 bytes") << "R11_USUARIO"
                                             << "SAL" << QVariant(QByteArray("abcd"));
    QTest::newRow("user, a key of 31 bytes") << "R11_USUARIO"
                                             << "HASH" << QVariant(QByteArray(31, 'k'));
    // The users' hashes stay good here, so the login passes and the damage is met only when the
    // role is enabled.
    QTest::newRow("role, 2147483647 iterations") << "R11_PAPEL"
                                                 << "ITERACOES" << QVariant(qint64(2147483647));
}

void tst_PlantSession::storedHashOutsideItsBoundsIsDamage()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    PlantFixture fixture;
    // Table and column names cannot be bound, so they go into the text; the value is bound and
    // keeps its type, number or bytes. Without a WHERE every row of the table is changed,
    // whichever user logs in.
    fixture.write(QStringLiteral("UPDATE %1 SET %2 = ?").arg(table, column), {value});
    // Login and set-up share one check, since a damaged user row stops the first and a damaged
    // role row the second.
    const QString error = failure([&] {
        auto c = fixture.connect(QStringLiteral("ana"), kAnaPassword, 1, false);
        setUpSession(*c, kRolePassword, 1);
    });
    QVERIFY2(error.contains(QStringLiteral("está danificado: uma senha guardada tem parâmetros fora do aceito")),
        qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_PlantSession)
#include "tst_plantsession.moc"

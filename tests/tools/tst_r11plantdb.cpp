// r11-plantdb, the built program, over hostile and clumsy input in a folder of
// its own: devices, FIFOs, links and folders as the file to create, two runs
// racing for one name, standard output full or closed, statements nested
// without end, making values of a gigabyte or never ending, and plant and
// settings files that are locked, cut short, damaged or no files at all. Each row says the exit code, the message, what
// reached a FIFO or standard output, and every file of the folder afterwards.
#include "support/toolharness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace r11::test;

namespace {

// The build passes R11_PLANTDB_PROGRAM in, and QByteArrayLiteral needs it to expand to a string
// literal. It is kept as bytes for run(); the tests that start a QProcess themselves turn it into
// a QString.
const QByteArray kTool = QByteArrayLiteral(R11_PLANTDB_PROGRAM);
// The demo database is built with these two values and later logins repeat them, so both sides
// must go on using the same constants.
const QString kUserPassword = QStringLiteral("senha-do-teste");
const QString kRolePassword = QStringLiteral("papel-do-teste");

// What a row does to its folder or its settings before the run.
enum class Setup {
    None,
    LockedByAWriter, // another connection holds the plant file's exclusive lock
    ReadByASession, // another connection is in the middle of reading the plant file
    CutShort, // the plant file cut to half its length
    JournalCannotOpen, // a WAL plant file whose -wal cannot be opened beside it
    EndlessLogin, // the user's hash claims 2147483647 iterations
    // The order of the values counts: hostileInput() compares with this one and leaves
    // R11_ROLE_PASSWORD out of the environment from here on. A new setup that works through the
    // setting file belongs below this line, any other above it.
    RoleFileFifo, // the role-password setting is a FIFO of mode 600
    RoleFileDevice, // ... a link to /dev/zero
    RoleFileLarge, // ... a file of 5000 bytes
    RoleFileGroupWrites, // ... a file of mode 620
    RoleFileOthersRead, // ... a file of mode 604
};

// Runs the statement on a connection of its own that is closed before returning, so no lock of
// this process is left on the file when the tool starts. In WAL mode the last close also removes
// SQLite's -wal file, which the JournalCannotOpen setup relies on.
void exec(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

// Lets QTest carry a Setup in a data column and QFETCH take it out again. It stands outside the
// unnamed namespace because the macro specialises a template of Qt's own at global scope.
Q_DECLARE_METATYPE(Setup)

class tst_R11PlantDb : public QObject {
    Q_OBJECT
    QTemporaryDir shared_;
    QString plant_; // a small demo database, copied into each row's folder

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails. The database is
    // built once, with 40 carcasses to keep it quick; the tests change copies of it, so an account
    // added in one does not show up in another.
    void initTestCase()
    {
        QVERIFY(shared_.isValid());
        plant_ = shared_.filePath(QStringLiteral("plant.db"));
        const Outcome made = run({kTool, bytes({"create", plant_, "--carcasses", "40", "--days", "1", "--lines", "1"}),
            cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword}),
            QFile::encodeName(shared_.path())});
        QVERIFY2(made.exitCode == 0, made.err.constData());
    }

    void hostileInput_data();
    void hostileInput();
    void companiesAnswer_data();
    void companiesAnswer();
    void backupHoldsTheLatestChange();
    void laterReadersWaitForAChange();
    void twoCreatesOnOneName();
    void interruptedCreateLeavesNothing_data();
    void interruptedCreateLeavesNothing();
};

void tst_R11PlantDb::hostileInput_data()
{
    // Each row must stream nine values in exactly this order and of these types, or QTest stops
    // the run. A plain literal counts as a QString, read as UTF-8, which is why the accented
    // messages can be written directly; an empty text still has to be given as QString().
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QStringList>("environment"); // added to the passwords
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Stdout>("out");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // part of standard error; empty: nothing on it
    QTest::addColumn<QString>("stdoutGot"); // describeContent() of standard output; empty: nothing
    QTest::addColumn<QString>("fifoGot"); // what the FIFO's reader got; empty: nothing
    QTest::addColumn<QStringList>("files"); // changes to the folder's standard entries and plant.db

    // Serves two columns: no settings beyond the passwords, and no change to the folder. In the
    // files column it is a demand, since the row fails if the tool leaves anything new, altered or
    // missing.
    const QStringList none;
    // Arguments are byte arrays, not QStrings, so that a row can pass a file name that is not
    // valid UTF-8.
    auto create = [](QList<QByteArray> args) { return QList<QByteArray> {"create"} + args; };
    // Extra options go between the user and the SQL, which stays last. As "--user demo" is already
    // there, a row that adds another --user gives that option twice.
    auto query = [](const QByteArray &sql, QList<QByteArray> more = {}) {
        return QList<QByteArray> {"query", "plant.db", "--user", "demo"} + more + QList<QByteArray> {sql};
    };
    const QByteArray one("SELECT 1 X FROM DUAL");

    // An entry of the folder reads as name, mode and kind of content. The new database must have
    // mode 600, for its owner alone, while the copied plant.db has 644.
    QTest::newRow("create a new file") << create({"novo.db"}) << none << Setup::None << Stdout::Pipe << 0 << QString()
                                       << "Criado novo.db em" << QString() << QStringList {"novo.db: 600 banco"};
    QTest::newRow("create over an existing file")
        << create({"old.csv"}) << none << Setup::None << Stdout::Pipe << 1
        << "o arquivo 'old.csv' já existe; nada foi alterado" << QString() << QString() << none;
    QTest::newRow("create through a link to an existing file")
        << create({"link.csv"}) << none << Setup::None << Stdout::Pipe << 1 << "'link.csv' já existe" << QString()
        << QString() << none;
    // The database appears under the name the link points to. No change is listed for solto.csv,
    // so the link itself must still be there and not be replaced by a file.
    QTest::newRow("create through a dangling link makes the file it names")
        << create({"solto.csv"}) << none << Setup::None << Stdout::Pipe << 0 << QString() << "Criado solto.csv em"
        << QString() << QStringList {"novo-alvo.csv: 600 banco"};
    // NUMBER(6,0) holds at most 999999, so 1000003 is one digit too long. The run must find this
    // out without leaving a half-built novo.db, as the empty list of changes demands.
    QTest::newRow("create of more carcasses a day than the sequence numbers")
        << create({"novo.db", "--carcasses", "1000000", "--days", "1", "--lines", "1"}) << none << Setup::None
        << Stdout::Pipe << 1
        << "1000000 carcaças em 1 dia(s) e 1 linha(s) numeram até 1000003 carcaças numa linha num dia. O valor "
           "1000003 não cabe na coluna TALVEX_PEC.REGISTRO_ABATE.SEQUENCIA_ABATE, NUMBER(6,0)"
        << QString() << QString() << none;
    QTest::newRow("create onto a folder")
        << create({"pasta"}) << none << Setup::None << Stdout::Pipe << 1 << "'pasta' é uma pasta; informe um arquivo"
        << QString() << QString() << none;
    QTest::newRow("create in a folder that does not exist")
        << create({"nenhuma/novo.db"}) << none << Setup::None << Stdout::Pipe << 1
        << "não foi possível usar a pasta 'nenhuma': arquivo ou pasta inexistente" << QString() << QString() << none;
    QTest::newRow("create onto a FIFO streams the finished file")
        << create({"fifo"}) << none << Setup::None << Stdout::Pipe << 0 << QString() << "Banco enviado para fifo em"
        << "banco" << none;
    // The folder must stay as it was: putting a finished file in place under this name would
    // replace the link, and the snapshot would show it.
    QTest::newRow("create onto a link to /dev/null writes into the device")
        << create({"nulo"}) << none << Setup::None << Stdout::Pipe << 0 << QString() << "Banco enviado para nulo em"
        << QString() << none;
    QTest::newRow("create onto /dev/full fails")
        << create({"/dev/full"}) << none << Setup::None << Stdout::Pipe << 1
        << "não foi possível escrever em '/dev/full': não há espaço no dispositivo" << QString() << QString() << none;
    // Standard output carries the database itself, so the closing message has to go to standard
    // error. This is a successful run with a message there; mixed into the stream, it would damage
    // the copy.
    QTest::newRow("create to standard output")
        << create({"-"}) << none << Setup::None << Stdout::Pipe << 0 << "Banco enviado para a saída padrão em"
        << "banco" << QString() << none;
    QTest::newRow("create to a full standard output")
        << create({"-"}) << none << Setup::None << Stdout::Full << 1
        << "não foi possível escrever na saída padrão: não há espaço" << QString() << QString() << none;
    // The same two bytes appear in three spellings: raw in the argument, \xFF\xFE in the described
    // output and %FF%FE in the folder's snapshot. The file must get the raw bytes as its name, not
    // a replacement character.
    QTest::newRow("create under a name that is not UTF-8")
        << create({"o\xff\xfe.db"}) << none << Setup::None << Stdout::Pipe << 0 << QString()
        << "Criado o\\xFF\\xFE.db em" << QString() << QStringList {"o%FF%FE.db: 600 banco"};
    QTest::newRow("create with an option given twice")
        << create({"novo.db", "--carcasses", "5", "--carcasses", "7"}) << none << Setup::None << Stdout::Pipe << 1
        << "--carcasses foi informada mais de uma vez" << QString() << QString() << none;
    QTest::newRow("create with a pH rate that is no number")
        << create({"novo.db", "--ph-rate", "nan"}) << none << Setup::None << Stdout::Pipe << 1
        << "--ph-rate: valor inválido 'nan'" << QString() << QString() << none;
    QTest::newRow("create with an infinite pH rate")
        << create({"novo.db", "--ph-rate", "inf"}) << none << Setup::None << Stdout::Pipe << 1
        << "--ph-rate: valor inválido 'inf'" << QString() << QString() << none;
    // Dates beyond the date box's years: slaughter days, lot orders or
    // chamber openings that no date could name.
    QTest::newRow("create with slaughter days into year 10000")
        << create({"novo.db", "--first-day", "30/12/9999", "--days", "3"}) << none << Setup::None << Stdout::Pipe << 1
        << "--first-day e --days: abates de 30/12/9999 a 01/01/10000 escreveriam datas de 20/12/9999 a 02/01/10000"
        << QString() << QString() << none;
    // The message of the row above shows the span: from ten days before the first slaughter day to
    // one day after the last. Here the days are 29, 30 and 31/12/9999, all valid, but the day
    // after the last is 01/01/10000.
    QTest::newRow("create whose last chamber opening is in year 10000")
        << create({"novo.db", "--first-day", "29/12/9999", "--days", "3"}) << none << Setup::None << Stdout::Pipe << 1
        << "as datas vão de 01/01/0001 a 31/12/9999" << QString() << QString() << none;
    // Ten days before 10/01/0001 is the last day of the year before year 1, so the start fails
    // even though the first day itself is a valid date.
    QTest::newRow("create whose lot orders are before year 1")
        << create({"novo.db", "--first-day", "10/01/0001"}) << none << Setup::None << Stdout::Pipe << 1
        << "as datas vão de 01/01/0001 a 31/12/9999" << QString() << QString() << none;
    QTest::newRow("create with a first day of a negative year")
        << create({"novo.db", "--first-day", "08/03/-2024"}) << none << Setup::None << Stdout::Pipe << 1
        << "--first-day: data inválida '08/03/-2024' (dd/mm/aaaa, de 01/01/0001 a 31/12/9999)" << QString() << QString()
        << none;
    // The upper edge that still fits: slaughter on 28, 29 and 30/12/9999, and the latest date
    // written is 31/12/9999. One day later is the failing row above.
    QTest::newRow("create up to the last day a date can name")
        << create({"novo.db", "--first-day", "28/12/9999", "--days", "3", "--carcasses", "10"}) << none << Setup::None
        << Stdout::Pipe << 0 << QString() << "Criado novo.db em" << QString() << QStringList {"novo.db: 600 banco"};
    // The lower edge that still fits: ten days before 11/01/0001 is exactly 01/01/0001.
    QTest::newRow("create from the first day a date can name")
        << create({"novo.db", "--first-day", "11/01/0001", "--days", "1", "--carcasses", "10"}) << none << Setup::None
        << Stdout::Pipe << 0 << QString() << "Criado novo.db em" << QString() << QStringList {"novo.db: 600 banco"};
    // The row's own R11_ROLE_PASSWORD is listed after the usual one and has to win over it, or the
    // create would succeed.
    QTest::newRow("create with a role password holding a double quote")
        << create({"novo.db"}) << QStringList {"R11_ROLE_PASSWORD=pa\"pel"} << Setup::None << Stdout::Pipe << 1
        << "aspas duplas ou caracteres de controle" << QString() << QString() << none;
    QTest::newRow("create with a role password holding a tab")
        << create({"novo.db"}) << QStringList {"R11_ROLE_PASSWORD=pa\tpel"} << Setup::None << Stdout::Pipe << 1
        << "aspas duplas ou caracteres de controle" << QString() << QString() << none;

    // The first line is the column's name, here the alias X, and the value follows on the next.
    // describeContent() shows a line break as a backslash and an n, hence the doubled backslashes.
    QTest::newRow("query prints its rows")
        << query(one) << none << Setup::None << Stdout::Pipe << 0 << QString() << "X\\n1\\n"
        << QString() << none;
    QTest::newRow("query to a full standard output")
        << query(one) << none << Setup::None << Stdout::Full << 1
        << "não foi possível escrever na saída padrão: não há espaço no dispositivo" << QString() << QString() << none;
    // A closed output and a full one fail with different reasons, and neither may end with exit
    // code 0 although the query itself worked.
    QTest::newRow("query with standard output closed")
        << query(one) << none << Setup::None << Stdout::Closed << 1
        << "não foi possível escrever na saída padrão: a saída está fechada" << QString() << QString() << none;
    QTest::newRow("query of two statements")
        << query("SELECT 1 FROM DUAL; SELECT 2 FROM DUAL") << none << Setup::None << Stdout::Pipe << 1
        << "Só um comando SQL é aceito por vez" << QString() << QString() << none;
    // This nesting is balanced and the next is not; both must meet the limit of 100 levels, not a
    // syntax error or an exhausted stack.
    QTest::newRow("query with 10000 nested parentheses")
        << query("SELECT " + QByteArray(10000, '(') + "1" + QByteArray(10000, ')') + " FROM DUAL") << none
        << Setup::None << Stdout::Pipe << 1 << "mais de 100 níveis de parênteses" << QString() << QString() << none;
    QTest::newRow("query with 40000 parentheses never closed")
        << query("SELECT " + QByteArray(40000, '(')) << none << Setup::None << Stdout::Pipe << 1
        << "mais de 100 níveis de parênteses" << QString() << QString() << none;
    // The result would be a short number, so the size of what is printed cannot catch this. It is
    // the value inside LENGTH, 999999999 bytes against a limit of 4194304, that has to be refused.
    QTest::newRow("query of a value of a gigabyte")
        << query("SELECT LENGTH(RANDOMBLOB(999999999)) X FROM DUAL") << none << Setup::None << Stdout::Pipe << 1
        << "um valor dele passaria de 4 MiB" << QString() << QString() << none;
    // HEX doubles the length: 2000000 zero bytes become 4000000 characters, just under 4 MiB
    // (4194304). Eighty of them make 320000000 characters in one row, which the limit on a single
    // value does not catch and the one on memory must.
    QByteArray columns; // 80 columns of 4 MB each: every value below the limit, the row far above
    // Builds "A C0, A C1, ..., A C79"; the first has no comma before it.
    for (int c = 0; c < 80; ++c)
        columns += (c ? ", A C" : "A C") + QByteArray::number(c);
    QTest::newRow("query of a row of many values below the limit")
        << query("SELECT " + columns + " FROM (SELECT HEX(ZEROBLOB(2000000)) A FROM DUAL)") << none << Setup::None
        << Stdout::Pipe << 1 << "ficou sem a memória que cabe a um comando" << QString() << QString() << none;
    QTest::newRow("query that pads a value to a gigabyte")
        << query("SELECT LENGTH(PRINTF('%.*c', 999999999, 'x')) X FROM DUAL") << none << Setup::None << Stdout::Pipe
        << 1 << "a função printf não está disponível" << QString() << QString() << none;
    // The recursion has no end condition and MAX needs its last row, so no row ever comes out and
    // nothing but the time limit can stop it. Standard output must stay empty.
    QTest::newRow("query that never ends")
        << query("WITH RECURSIVE N (I) AS (SELECT 1 FROM DUAL UNION ALL SELECT I + 1 FROM N) SELECT MAX(I) X FROM N",
               {"--time-limit", "1"})
        << none << Setup::None << Stdout::Pipe << 1 << "O comando foi interrompido: passou do limite de 1 s"
        << QString() << QString() << none;
    QTest::newRow("query with a time limit that is no number")
        << query(one, {"--time-limit", "nan"}) << none << Setup::None << Stdout::Pipe << 1
        << "--time-limit: valor inválido 'nan'" << QString() << QString() << none;
    QTest::newRow("query with a parameter without a name")
        << query("SELECT :A X FROM DUAL", {"--param", "=1"}) << none << Setup::None << Stdout::Pipe << 1
        << "--param espera NOME=VALOR: =1" << QString() << QString() << none;
    // Parameter names are compared without regard to case, so A and a are one parameter, and the
    // message names it as A.
    QTest::newRow("query with one parameter given twice")
        << query("SELECT :A X FROM DUAL", {"--param", "A=1", "--param", "a=2"}) << none << Setup::None << Stdout::Pipe
        << 1 << "--param A foi informada mais de uma vez" << QString() << QString() << none;
    QTest::newRow("query with the user given twice")
        << query(one, {"--user", "outro"}) << none << Setup::None << Stdout::Pipe << 1
        << "--user foi informada mais de uma vez" << QString() << QString() << none;
    QTest::newRow("query with a company that is no number")
        << query(one, {"--company", "nan"}) << none << Setup::None << Stdout::Pipe << 1
        << "--company: 'nan' não é um código de empresa" << QString() << QString() << none;
    QTest::newRow("query of a file whose name is not UTF-8")
        << QList<QByteArray> {"query", "o\xff.db", "--user", "demo", one} << none << Setup::None << Stdout::Pipe << 1
        << "'o\\xFF.db' não é texto UTF-8 válido" << QString() << QString() << none;
    // The pattern is '%', 2000 zeros and '1%', tried on 4000000 zeros. From nearly every start it
    // matches 2000 characters and then misses the 1, some 8000000000 comparisons inside one call
    // of LIKE. SQLite's progress handler runs between instructions, not within such a call, so a
    // limit resting on it alone would come far too late.
    QTest::newRow("query that spends its time inside one step") << query(
        "SELECT HEX(ZEROBLOB(2000000)) LIKE '%' || HEX(ZEROBLOB(1000)) || '1%' X FROM DUAL", {"--time-limit", "1"})
                                                                << none << Setup::None << Stdout::Pipe << 1
                                                                << "O comando foi interrompido: passou do limite de 1 s"
                                                                << QString() << QString() << none;
    QTest::newRow("query of a plant file locked by another writer")
        << query(one) << none << Setup::LockedByAWriter << Stdout::Pipe << 1
        << "está bloqueado por outro programa que o altera agora" << QString() << QString() << none;
    // An open read holds a shared lock, and SQLite cannot write a change to the file until it is
    // gone. The tool has to give up after a while and say that the accounts are as before.
    QTest::newRow("change of the accounts while a session reads the file")
        << QList<QByteArray> {"user-add", "plant.db", "eva", "1"} << QStringList {"R11_NEW_PASSWORD=nova"}
        << Setup::ReadByASession << Stdout::Pipe << 1
        << "está em uso: outros programas o leem (relatórios, consultas) ou o alteram e não o liberaram a tempo; "
           "nada foi alterado"
        << QString() << QString() << none;
    // Reading shares the lock with the other session, so this works where the account change above
    // fails. The copy gets mode 600 although plant.db has 644.
    QTest::newRow("backup while a session reads the file")
        << QList<QByteArray> {"backup", "plant.db", "copia.db"} << none << Setup::ReadByASession << Stdout::Pipe << 0
        << QString() << "Cópia gravada em copia.db." << QString() << QStringList {"copia.db: 600 banco"};
    // Unlike a create to standard output, a backup there says nothing on standard error when it
    // succeeds.
    QTest::newRow("backup to standard output") << QList<QByteArray> {"backup", "plant.db", "-"} << none << Setup::None
                                               << Stdout::Pipe << 0 << QString() << "banco" << QString() << none;
    QTest::newRow("backup onto a FIFO") << QList<QByteArray> {"backup", "plant.db", "fifo"} << none << Setup::None
                                        << Stdout::Pipe << 0 << QString() << "Cópia gravada em fifo."
                                        << "banco" << none;
    QTest::newRow("backup over an existing file")
        << QList<QByteArray> {"backup", "plant.db", "old.csv"} << none << Setup::None << Stdout::Pipe << 1
        << "o arquivo 'old.csv' já existe; nada foi alterado" << QString() << QString() << none;
    QTest::newRow("backup onto /dev/full")
        << QList<QByteArray> {"backup", "plant.db", "/dev/full"} << none << Setup::None << Stdout::Pipe << 1
        << "não foi possível escrever em '/dev/full': não há espaço no dispositivo" << QString() << QString() << none;
    QTest::newRow("backup of a server's plant")
        << QList<QByteArray> {"backup", "postgresql:///r11plant", "copia.db"} << none << Setup::None << Stdout::Pipe
        << 1 << "a planta de um servidor se copia com pg_dump" << QString() << QString() << none;
    // A call with missing arguments ends with 2; the other failures in this table end with 1.
    QTest::newRow("backup without a destination")
        << QList<QByteArray> {"backup", "plant.db"} << none << Setup::None << Stdout::Pipe << 2
        << "uso: r11-plantdb backup ARQUIVO DESTINO" << QString() << QString() << none;
    QTest::newRow("change of the accounts while another writer holds the file")
        << QList<QByteArray> {"grant", "plant.db", "demo", "1"} << none << Setup::LockedByAWriter << Stdout::Pipe << 1
        << "está bloqueado por outro programa que o altera agora" << QString() << QString() << none;
    QTest::newRow("query of a plant file cut short")
        << query(one) << none << Setup::CutShort << Stdout::Pipe << 1
        << "está danificado (truncado ou alterado por fora)" << QString() << QString() << none;
    // The setup itself puts the folder plant.db-wal there, so it is listed as a change and must
    // still be there after the run.
    QTest::newRow("query of a WAL plant file whose journal cannot be opened")
        << query(one) << none << Setup::JournalCannotOpen << Stdout::Pipe << 1
        << "Não foi possível abrir o diário do banco de dados de planta" << QString() << QString()
        << QStringList {"plant.db-wal: pasta"};
    // The stored count is the largest a signed 32-bit integer can hold. The login has to refuse
    // the figure before it starts hashing, or the run would go on for a very long time.
    QTest::newRow("query as a user whose hash claims 2147483647 iterations")
        << query(one) << none << Setup::EndlessLogin << Stdout::Pipe << 1
        << "está danificado: uma senha guardada tem parâmetros fora do aceito" << QString() << QString() << none;
    QTest::newRow("role password setting that is a FIFO")
        << query(one) << none << Setup::RoleFileFifo << Stdout::Pipe << 1
        << "não é um arquivo comum: é um FIFO (pipe nomeado)" << QString() << QString() << none;
    QTest::newRow("role password setting that leads to /dev/zero")
        << query(one) << none << Setup::RoleFileDevice << Stdout::Pipe << 1
        << "não é um arquivo comum: é um dispositivo" << QString() << QString() << none;
    QTest::newRow("role password setting of 5000 bytes")
        << query(one) << none << Setup::RoleFileLarge << Stdout::Pipe << 1 << "tem 5000 bytes; o limite é 4 KiB"
        << QString() << QString() << none;
    // In octal mode 620 the 2 lets the group write; in 604 of the next row the 4 lets everyone
    // else read. Either one is enough for the setting to be refused.
    QTest::newRow("role password setting the group may change")
        << query(one) << none << Setup::RoleFileGroupWrites << Stdout::Pipe << 1
        << "tem o modo 620: o grupo pode alterá-lo; restrinja-o ao dono (chmod 600)" << QString() << QString() << none;
    QTest::newRow("role password setting anyone may read")
        << query(one) << none << Setup::RoleFileOthersRead << Stdout::Pipe << 1
        << "tem o modo 604: qualquer usuário pode lê-lo;" << QString() << QString() << none;
}

// Builds a fresh folder, applies the row's setup, runs the tool once and compares everything it
// left behind. The setup has to be complete before the run, and what the test holds open is
// released before the first check of the result.
void tst_R11PlantDb::hostileInput()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QStringList, environment);
    QFETCH(Setup, setup);
    QFETCH(Stdout, out);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, stdoutGot);
    QFETCH(QString, fifoGot);
    QFETCH(QStringList, files);

    Folder folder;
    // The settings live outside the folder of the run, so the role-password file does not turn up
    // in its snapshot.
    QTemporaryDir config, scratch; // scratch: TMPDIR, where a stream's bytes wait
    QVERIFY(folder.isValid() && config.isValid() && scratch.isValid());
    makeStandardEntries(folder.path());
    const QString plant = folder.filePath(QStringLiteral("plant.db"));
    QVERIFY(QFile::copy(plant_, plant));
    // Sets mode 644 whatever the copy came with; the comparison of the folder at the end expects
    // exactly that.
    QFile::setPermissions(plant, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // XDG_CONFIG_HOME and TMPDIR lead to folders of this row, so the settings of whoever runs the
    // test have no part in it and leftover temporary data can be found.
    QStringList settings {
        "R11_PASSWORD=" + kUserPassword, "XDG_CONFIG_HOME=" + config.path(), "TMPDIR=" + scratch.path()};
    // The rows about the setting file get no role password from the environment, as they are about
    // what the tool says of the file.
    if (setup < Setup::RoleFileFifo)
        settings << "R11_ROLE_PASSWORD=" + kRolePassword;
    // The row's own settings come last, after the usual ones they may repeat.
    const QStringList env = cleanEnvironment(settings + environment);

    sqlite3 *lock = nullptr;
    const QByteArray roleFile = QFile::encodeName(config.filePath(QStringLiteral("r11ph/role-password")));
    QDir(config.path()).mkdir(QStringLiteral("r11ph"));
    // The mode is set with chmod after writing because the mode of a newly made file is cut by the
    // umask, while chmod sets the bits as given. A failed check in here leaves just the lambda,
    // but QTest still counts the row as failed.
    auto writeRoleFile = [&](const QByteArray &content, mode_t mode) {
        QFile f(QFile::decodeName(roleFile));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QCOMPARE(::chmod(roleFile.constData(), mode), 0);
    };
    switch (setup) {
    case Setup::None: break;
    case Setup::LockedByAWriter:
        QCOMPARE(sqlite3_open(QFile::encodeName(plant).constData(), &lock), SQLITE_OK);
        // EXCLUSIVE takes the lock at once. A plain BEGIN would take none until the first
        // statement, and the tool would find the file free.
        QCOMPARE(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        break;
    case Setup::ReadByASession:
        QCOMPARE(sqlite3_open(QFile::encodeName(plant).constData(), &lock), SQLITE_OK);
        // BEGIN alone locks nothing; the SELECT takes the shared lock, and the open transaction
        // keeps it after the count has been read.
        QCOMPARE(sqlite3_exec(lock, "BEGIN; SELECT COUNT(*) FROM R11_CONFIG", nullptr, nullptr, nullptr), SQLITE_OK);
        break;
    case Setup::CutShort: QVERIFY(QFile::resize(plant, QFileInfo(plant).size() / 2)); break;
    case Setup::JournalCannotOpen:
        // The order matters: WAL mode is recorded in the database file and survives the close,
        // which also frees the -wal name for the folder made next. With the folder there first,
        // the change of mode could not open its journal.
        exec(plant, "PRAGMA journal_mode = WAL");
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("plant.db-wal")));
        break;
    case Setup::EndlessLogin: exec(plant, "UPDATE R11_USUARIO SET ITERACOES = 2147483647"); break;
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang. The
    // tool has to look at the kind of file before it waits on it.
    case Setup::RoleFileFifo: QCOMPARE(::mkfifo(roleFile.constData(), 0600), 0); break;
    case Setup::RoleFileDevice: QCOMPARE(::symlink("/dev/zero", roleFile.constData()), 0); break;
    case Setup::RoleFileLarge: writeRoleFile(QByteArray(5000, 'x'), 0600); break;
    case Setup::RoleFileGroupWrites: writeRoleFile(kRolePassword.toUtf8(), 0620); break;
    case Setup::RoleFileOthersRead: writeRoleFile(kRolePassword.toUtf8(), 0604); break;
    }

    // The reader has to be there before the run: opening a FIFO for writing blocks until someone
    // has it open for reading.
    FifoReader reader(QFile::encodeName(folder.filePath(QStringLiteral("fifo"))));
    const Outcome o = run({kTool, arguments, env, QFile::encodeName(folder.path()), out});
    const QByteArray reachedFifo = reader.finish();
    // Set for the two rows that hold a lock. It is released before the checks because a failing
    // check returns from the function at once and would leave the connection open.
    if (lock) {
        sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(lock);
    }
    const QString err = QString::fromUtf8(o.err);

    const QString problem = runProblem(o);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(o.exitCode, exitCode);
    // An empty message is a demand for silence, not a row without a check: anything on standard
    // error then fails it.
    if (message.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(err.contains(message), qPrintable(err));
    if (exitCode != 0) // a failure is one line
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    // The text is compared from its start, so a row can give the fixed beginning of a message and
    // leave out what varies after it.
    if (stdoutGot.isEmpty())
        QCOMPARE(o.out, QByteArray());
    else
        QVERIFY2(describeContent(o.out).startsWith(stdoutGot), qPrintable(describeContent(o.out)));
    QCOMPARE(fifoGot.isEmpty() ? QString() : describeContent(reachedFifo), fifoGot);
    // The expected list is the standard entries plus plant.db with mode 644, adjusted by the row's
    // changes. Failed runs are held to it too, so a leftover temporary or an altered plant file
    // shows up here.
    QCOMPARE(snapshot(folder.path()), changed(standardEntries() << QStringLiteral("plant.db: 644 banco"), files));
    // Bytes that waited in TMPDIR on their way to a stream must be gone, after a failure as well
    // as after a success.
    QCOMPARE(snapshot(scratch.path()), QStringList());
}

void tst_R11PlantDb::companiesAnswer_data()
{
    // These arguments are plain text, so they are kept as a QStringList and turned into bytes at
    // the call.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");
    QTest::newRow("grant one company") << QStringList {"grant", "plant.db", "demo", "3"} << "DEMO vê a empresa 3.\n";
    QTest::newRow("grant two companies") << QStringList {"grant", "plant.db", "demo", "2", "3"}
                                         << "DEMO vê as empresas 2, 3.\n";
    // A comma list and separate arguments mean the same and must give the same answer. The user is
    // typed in lower case and named in upper case.
    QTest::newRow("grant two companies as one list")
        << QStringList {"grant", "plant.db", "demo", "2,3"} << "DEMO vê as empresas 2, 3.\n";
    QTest::newRow("revoke one company") << QStringList {"revoke", "plant.db", "demo", "1"}
                                        << "DEMO não vê mais a empresa 1.\n";
    QTest::newRow("revoke two companies")
        << QStringList {"revoke", "plant.db", "demo", "1", "2"} << "DEMO não vê mais as empresas 1, 2.\n";
}

// A row starts from a new copy, so a company granted in one is not yet seen in the next. No
// password is set: changing who sees which company asks for none, only for the file.
void tst_R11PlantDb::companiesAnswer()
{
    // One company is "a empresa 3", several "as empresas 2, 3".
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    Folder folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::copy(plant_, folder.filePath(QStringLiteral("plant.db"))));
    QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("plant.db")), QFile::ReadOwner | QFile::WriteOwner));
    const Outcome o = run({kTool, bytes(arguments), cleanEnvironment(), QFile::encodeName(folder.path())});
    QCOMPARE(o.err, QByteArray());
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(QString::fromUtf8(o.out), answer);
}

// Adds an account, takes the backup while a read transaction is open, then works on the copy
// alone. Finding the account in its list shows that the change came along; logging in with it
// shows that the passwords and the role came along too.
void tst_R11PlantDb::backupHoldsTheLatestChange()
{
    // The copy is taken while a session reads, and is a plant of its own.
    Folder folder;
    QVERIFY(folder.isValid());
    const QString plant = folder.filePath(QStringLiteral("plant.db"));
    QVERIFY(QFile::copy(plant_, plant));
    QVERIFY(QFile::setPermissions(plant, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray dir = QFile::encodeName(folder.path());
    const Outcome add
        = run({kTool, bytes({"user-add", "plant.db", "eva", "2"}), cleanEnvironment({"R11_NEW_PASSWORD=nova"}), dir});
    QVERIFY2(add.exitCode == 0, add.err.constData());
    sqlite3 *reader = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(plant).constData(), &reader), SQLITE_OK);
    // The SELECT after BEGIN is what takes the shared lock. It stays until the ROLLBACK below, so
    // the backup has to work beside it.
    QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM R11_CONFIG", nullptr, nullptr, nullptr), SQLITE_OK);
    const Outcome copy = run({kTool, bytes({"backup", "plant.db", "copia.db"}), cleanEnvironment(), dir});
    sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    QVERIFY2(copy.exitCode == 0, copy.err.constData());

    const Outcome users = run({kTool, bytes({"users", "copia.db"}), cleanEnvironment(), dir});
    QCOMPARE(users.exitCode, 0);
    QVERIFY2(users.out.contains("EVA: 2\n"), users.out.constData());
    // The new user logs in with the password that was given as R11_NEW_PASSWORD when the account
    // was added; the role password is still the one the plant was created with.
    const Outcome query = run({kTool, bytes({"query", "copia.db", "--user", "eva", "SELECT 1 X FROM DUAL"}),
        cleanEnvironment({"R11_PASSWORD=nova", "R11_ROLE_PASSWORD=" + kRolePassword}), dir});
    QVERIFY2(query.exitCode == 0, query.err.constData());
}

// Whether another process holds SQLite's pending lock on the file open as
// fd: the byte at 1 GiB, locked for writing by a change that waits for
// readers. (Asked on a descriptor kept open: closing one would drop every
// lock this process holds on the file.)
static bool pendingLockHeld(int fd)
{
    struct flock probe {};
    // F_GETLK asks whether this lock could be set. A read lock conflicts with a write lock alone,
    // so another reader passing through the byte does not count. If nothing is in the way the
    // kernel sets the type to F_UNLCK. Locks of the calling process are not reported, so the
    // test's own SQLite connection cannot be mistaken for the waiting change.
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;
    probe.l_len = 1;
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
}

void tst_R11PlantDb::laterReadersWaitForAChange()
{
    // A change waits only for the statements already reading: a session
    // that starts while it waits waits for it in turn, so a stream of
    // reports cannot keep the owner's change out.
    Folder folder;
    QVERIFY(folder.isValid());
    const QString plant = folder.filePath(QStringLiteral("plant.db"));
    QVERIFY(QFile::copy(plant_, plant));
    QVERIFY(QFile::setPermissions(plant, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray name = QFile::encodeName(plant);
    // Opened before the test's SQLite connection and closed after it, so that closing this
    // descriptor cannot take away the read lock on which the test rests.
    const int probe = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(probe >= 0);
    sqlite3 *first = nullptr;
    QCOMPARE(sqlite3_open(name.constData(), &first), SQLITE_OK);
    QCOMPARE(sqlite3_exec(first, "BEGIN; SELECT COUNT(*) FROM R11_CONFIG", nullptr, nullptr, nullptr), SQLITE_OK);

    // Starts the tool without waiting for its end, which run() does not allow for; two processes
    // have to be alive at once here.
    auto start = [&](QProcess &p, const QStringList &args, const QStringList &settings) {
        QProcessEnvironment env;
        // Splits at the first equals sign and keeps the rest whole: "A=b=c" gives the name A and
        // the value "b=c". The child gets these entries and not the environment of the test.
        for (const QString &e : cleanEnvironment(settings))
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder.path());
        p.start(QString::fromUtf8(kTool), args);
        return p.waitForStarted();
    };
    QProcess change, later;
    QVERIFY(start(change, {"user-add", "plant.db", "eva", "1"}, {"R11_NEW_PASSWORD=nova"}));
    // The second process may start only once the change is seen waiting. Started earlier, it could
    // read before the change had asked for its turn, and the test would prove nothing about the
    // order.
    QTRY_VERIFY_WITH_TIMEOUT(pendingLockHeld(probe), 20000);
    // Another process reads the accounts now: it must come after the change.
    QVERIFY(start(later, {"users", "plant.db"}, {}));
    // Until this point the change cannot finish, since the first reader's shared lock is in its
    // way. Ending the transaction lets the change through, and the later reader after it.
    sqlite3_exec(first, "ROLLBACK", nullptr, nullptr, nullptr); // the one earlier reader ends
    sqlite3_close(first);
    ::close(probe);

    QVERIFY(change.waitForFinished(30000));
    QVERIFY2(change.exitCode() == 0, change.readAllStandardError().constData());
    QVERIFY(later.waitForFinished(30000));
    QVERIFY2(later.exitCode() == 0, later.readAllStandardError().constData());
    // The account exists only once the change is done, so seeing it in the list proves that this
    // reader came second.
    QVERIFY2(later.readAllStandardOutput().contains("EVA: 1\n"), "the later reader did not wait for the change");
}

// Which run wins is left to chance, so the checks ask for one success and one failure and then
// look at whichever failed.
void tst_R11PlantDb::twoCreatesOnOneName()
{
    // Both runs check the name at start and build for a while; only one may
    // put its file in place, and the other must say why and leave nothing.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess first, second;
    QProcessEnvironment env;
    for (const QString &e : cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword}))
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    // 20000 carcasses instead of the 40 of the shared plant keep both runs busy long enough to
    // overlap.
    const QStringList args {
        "create", folder.filePath("same.db"), "--carcasses", "20000", "--days", "1", "--lines", "1"};
    // Both are started before either is waited for; otherwise the second would simply find a
    // finished file.
    for (QProcess *p : {&first, &second}) {
        p->setProcessEnvironment(env);
        p->start(QString::fromUtf8(kTool), args);
    }
    for (QProcess *p : {&first, &second})
        QVERIFY(p->waitForFinished(300000));
    QList<int> codes {first.exitCode(), second.exitCode()};
    // Sorted, the codes are 0 and 1 whichever process won. Two successes would mean that one file
    // had replaced the other.
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, (QList<int> {0, 1}));
    const QString loser = QString::fromUtf8((first.exitCode() ? first : second).readAllStandardError());
    // Two messages are right, depending on when the loser noticed: at the end, when putting its
    // file in place, or already at the start, if the other had finished by then.
    QVERIFY2(loser.contains(QStringLiteral("foi criado por outro programa enquanto este trabalhava; nada foi alterado"))
            || loser.contains(QStringLiteral("já existe; nada foi alterado")),
        qPrintable(loser));
    // One entry and no more: the loser's temporary must be gone as well.
    QCOMPARE(snapshot(folder.path()), QStringList {"same.db: 600 banco"});
    // Logs in to the surviving file to show that it is a whole plant and not a mixture of two.
    const Outcome query = run({kTool, bytes({"query", "same.db", "--user", "demo", "SELECT COUNT(*) N FROM DUAL"}),
        cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword}),
        QFile::encodeName(folder.path())});
    QVERIFY2(query.exitCode == 0, query.err.constData());
}

void tst_R11PlantDb::interruptedCreateLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("named"); // the file system takes no unnamed temporary: a hidden one is removed
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGTERM, unnamed temporary") << int(SIGTERM) << false;
    // SIGKILL cannot be caught, so no clean-up code runs. An unnamed temporary vanishes with the
    // process that holds it, while a named one would stay, which is why there is no named row for
    // this signal.
    QTest::newRow("SIGKILL, unnamed temporary") << int(SIGKILL) << false;
}

void tst_R11PlantDb::interruptedCreateLeavesNothing()
{
    QFETCH(int, signal);
    QFETCH(bool, named);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Each kind of temporary needs something of the system it runs on. Where that is lacking the
    // row is skipped, as it would otherwise test the other kind.
    if (named && !canRefuseUnnamedTemporaries())
        QSKIP("no way here to refuse unnamed temporaries to the tool");
    if (!named && !takesUnnamedTemporaries(folder.path()))
        QSKIP("the test folder's file system takes no unnamed temporary");
    InProgress seen;
    // Two million carcasses over 30 days are far more than the test waits for; the run has to be
    // still at work when the signal arrives.
    ToolRun r {kTool, bytes({"create", "big.db", "--carcasses", "2000000", "--days", "30"}),
        cleanEnvironment({"R11_PASSWORD=" + kUserPassword, "R11_ROLE_PASSWORD=" + kRolePassword}),
        QFile::encodeName(folder.path())};
    r.refuseUnnamedTemporaries = named;
    // The signal comes once the temporary is there, in the middle of the work.
    r.whileRunning = [&](int pid) {
        // Looks every 20 ms, for about 60 s at most, until the temporary holds some bytes, and
        // then sends the signal once. A file that is still empty does not count, so the signal
        // cannot come before the writing has begun.
        for (int waited = 0; waited < 60000 && seen.size <= 0; waited += 20) {
            seen = temporaryInProgress(pid, folder.path());
            if (seen.size > 0)
                ::kill(pid, signal);
            else
                QThread::msleep(20);
        }
    };
    const Outcome o = run(r);
    // Fails when no temporary was seen in time. No signal was sent in that case, and the checks
    // below would say nothing about an interruption.
    QVERIFY(seen.size > 0);
    QCOMPARE(seen.named, named);
    // The process has to die of the signal itself. A handler that cleans up and then exits with a
    // code of its own would not pass, because a calling shell could not tell that the run was
    // interrupted.
    QCOMPARE(o.signal, signal);
    QCOMPARE(snapshot(folder.path()), QStringList());
}

// The guiless main sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_R11PlantDb)
#include "tst_r11plantdb.moc"

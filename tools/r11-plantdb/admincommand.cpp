/*
 * Runs the administration commands of a plant: its users, their companies, the passwords, and the
 * copying of a plant file. adminCommand looks the name up in kCommands, checks the argument count,
 * user name and company codes, obtains a password where one is needed, and only then opens the
 * plant. There the path splits: a server address goes to serverAdmin, which works in one
 * transaction, while a file is held open by AdminFile and changed through PlantFile. The table
 * also feeds the usage text, but the work is chosen by comparing names, so a new command needs a
 * row and a branch for the kinds of plant it supports.
 */
#include "admincommand.h"

#include "base/errors.h"
#include "base/secrets.h"
#include "common/arguments.h"
#include "common/outputfiles.h"
#include "common/visibletext.h"
#include "data/serveraddress.h"
#include "plantdb/plantfile.h"
#include "plantdb/sqlitestatement.h"
#include "plantdb/username.h"
#include "plantserver/serverlink.h"
#include "plantserver/serverplant.h"
#include "session/sessionmodule.h"
#include "temporaryfilevfs.h"
#include "terminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace r11::tools {

namespace {

// A row of the command table, used for the name lookup, the argument count check and the usage
// text, so these cannot disagree.
struct Command {
    const char *name;
    const char *arguments;
    // The file itself is not counted: "grant ARQUIVO USUARIO EMPRESA" has two extra arguments,
    // which is just its minimum.
    int minimum; // arguments after the file
    int maximum; // -1: any number
    const char *purpose;
};

// The names here must match the strings compared in adminCommand and serverAdmin; a row without a
// branch there would be accepted and do nothing.
const Command kCommands[] = {
    {"users", "ARQUIVO", 0, 0, "lista os usuários e as empresas de cada um"},
    {"user-add", "ARQUIVO USUARIO [EMPRESA...]", 1, -1, "cria um usuário (senha de R11_NEW_PASSWORD ou digitada)"},
    {"user-password", "ARQUIVO USUARIO", 1, 1, "troca a senha de um usuário (R11_NEW_PASSWORD ou digitada)"},
    {"user-remove", "ARQUIVO USUARIO", 1, 1, "remove um usuário e as suas empresas"},
    {"grant", "ARQUIVO USUARIO EMPRESA...", 2, -1, "dá ao usuário acesso às empresas"},
    {"revoke", "ARQUIVO USUARIO EMPRESA...", 2, -1, "retira do usuário o acesso às empresas"},
    {"role-password", "ARQUIVO", 0, 0, "troca a senha do papel TALVEX_USER (R11_NEW_PASSWORD ou digitada)"},
    {"backup", "ARQUIVO DESTINO", 1, 1,
        "grava em DESTINO (novo, ou - para a saída padrão) uma cópia do arquivo, também com sessões abertas"},
};

// A linear search with an exact, case-sensitive match. The pointer goes into the static table, so
// it stays valid and is never freed; nullptr means an unknown name.
const Command *find(const QString &name)
{
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Checked: a report that reaches nobody is a failure.
void say(const QString &line)
{
    writeStandardOutput((line + QLatin1Char('\n')).toUtf8());
}

// The file's own permissions decide who administers it: the same account
// that could change it with any SQLite client.
class AdminFile {
public:
    // Checks existence first, so that a wrong path gets its own message and not the one about
    // permissions. The connection is opened last: if a check throws, the destructor does not run
    // and there is no handle to close.
    explicit AdminFile(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            throw Error(QStringLiteral("Banco de dados não encontrado: %1").arg(path));
        const QByteArray file = QFile::encodeName(info.absoluteFilePath());
        const QByteArray folder = QFile::encodeName(info.absolutePath());
        // The folder counts too, because SQLite creates its rollback journal beside the database
        // and needs to write there to change it.
        if (access(file.constData(), W_OK) != 0 || access(folder.constData(), W_OK) != 0)
            throw Error(QStringLiteral("Somente quem pode gravar o arquivo %1 e a sua pasta (o dono do arquivo) "
                                       "administra usuários, empresas e senhas; nada foi alterado.")
                            .arg(path));
        db_ = plantdb::PlantFile::open(path); // waits a while for the sessions reading it
    }
    ~AdminFile() { sqlite3_close(db_); }
    // The object owns the connection; a copy would close the same handle twice.
    AdminFile(const AdminFile &) = delete;
    AdminFile &operator=(const AdminFile &) = delete;
    // Lends the handle: it is valid only while this object lives, and callers must not close it.
    sqlite3 *db() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

// Accepts codes as separate words, joined by commas, or both: "1,2" "3" gives 1, 2, 3. Empty
// pieces are skipped, so "1,,2" gives 1 and 2, while "1,x" throws and yields no list at all. Order
// and repeated codes are kept as typed.
QList<int> companies(const QStringList &words)
{
    QList<int> out;
    for (const QString &word : words) {
        for (const QString &piece : word.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int code = piece.trimmed().toInt(&ok);
            if (!ok || code < 0 || code > 9999)
                throw Error(QStringLiteral("Código de empresa inválido: '%1' (de 0 a 9999).").arg(piece));
            out << code;
        }
    }
    return out;
}

// A new password: from R11_NEW_PASSWORD, else typed twice without echo.
QString newPassword(const QString &what)
{
    // A variable that is set decides the matter even when empty: that is an error, not a reason to
    // prompt, so a script with a blank value fails at once and does not wait for typing.
    if (qEnvironmentVariableIsSet("R11_NEW_PASSWORD")) {
        const QString password = secretText(qgetenv("R11_NEW_PASSWORD"), QStringLiteral("A senha em R11_NEW_PASSWORD"));
        if (password.isEmpty())
            throw Error(QStringLiteral("R11_NEW_PASSWORD está vazia; nada foi alterado."));
        return password;
    }
    const std::optional<QString> first = secretFrom("R11_NEW_PASSWORD", QStringLiteral("Nova senha de %1: ").arg(what));
    // The variable is known to be unset here, so no value means there was nowhere to type one. An
    // empty value is a different case: the user just pressed Enter.
    if (!first)
        throw Error(QStringLiteral("Defina R11_NEW_PASSWORD ou rode num terminal para digitar a nova senha."));
    if (first->isEmpty())
        throw Error(QStringLiteral("Senha vazia; nada foi alterado."));
    const std::optional<QString> again = secretFrom("R11_NEW_PASSWORD", QStringLiteral("Repita a nova senha: "));
    // A second prompt that returns nothing counts as a mismatch, so the first entry alone is never
    // accepted.
    if (!again || *again != *first)
        throw Error(QStringLiteral("As senhas digitadas não conferem; nada foi alterado."));
    return *first;
}

// Gives "1, 2" for two codes and "(nenhuma)" for an empty list, so a user without companies does
// not show as a blank after the colon.
QString companyList(const QList<int> &codes)
{
    QStringList texts;
    for (int c : codes)
        texts << QString::number(c);
    return texts.isEmpty() ? QStringLiteral("(nenhuma)") : texts.join(QStringLiteral(", "));
}

// Picks the article and number for the grant and revoke messages: one code gives "a empresa 3",
// two give "as empresas 1, 2".
QString companiesSentence(const QList<int> &codes)
{
    return QStringLiteral("%1 %2").arg(
        codes.size() == 1 ? QStringLiteral("a empresa") : QStringLiteral("as empresas"), companyList(codes));
}

// The same commands on a plant on a PostgreSQL server, as the address's user
// (the plant's owner, or a superuser): the server's roles are the users, and
// the server refuses anyone else. Each command is one transaction.
void serverAdmin(const QString &name, const QString &address, const QString &user, const QString &shown,
    const QList<int> &codes, const QString &password)
{
    const data::ServerAddress server = data::ServerAddress::parse(address);
    // No password is passed in the connection string; the address carries only the user to connect
    // as.
    plantserver::ServerLink link(server.connectionString(server.user, QString()));
    plantserver::ServerPlant plant(link);
    link.execute(QStringLiteral("BEGIN"));
    // Messages are collected here and printed only after COMMIT, so that a command whose commit
    // fails has not already announced success.
    QStringList said;
    if (name == QLatin1String("users")) {
        // Names come from the server and are escaped before they reach the terminal. The count of
        // wrong proofs is added only when it is above zero.
        for (const plantserver::ServerPlant::Account &a : plant.accounts())
            said << QStringLiteral("%1: %2").arg(visibleText(a.name), companyList(a.companies))
                    + (a.failedProofs > 0 ? QStringLiteral(" (%1 tentativas erradas da senha do papel em seguida)")
                                                .arg(a.failedProofs)
                                          : QString());
    } else if (name == QLatin1String("user-add")) {
        plant.createUser(user, password, codes);
        said << QStringLiteral("Usuário %1 criado; empresas: %2.").arg(shown, companyList(codes));
    } else if (name == QLatin1String("user-password")) {
        // True means that the login also serves another plant on this server. Logins belong to the
        // whole server, so the new password applies there too and the message has to say so.
        if (plant.setUserPassword(user, password))
            said << QStringLiteral("Senha de %1 trocada; o login é também de outra planta deste servidor, e a senha "
                                   "nova vale lá também.")
                        .arg(shown);
        else
            said << QStringLiteral("Senha de %1 trocada.").arg(shown);
    } else if (name == QLatin1String("user-remove")) {
        // True means that the user lost this plant but the login stays, since another plant still
        // uses it.
        if (plant.removeUser(user))
            said << QStringLiteral("Usuário %1 removido desta planta; o login fica no servidor, de outra planta.")
                        .arg(shown);
        else
            said << QStringLiteral("Usuário %1 removido.").arg(shown);
    } else if (name == QLatin1String("grant")) {
        plant.grantCompanies(user, codes);
        said << QStringLiteral("%1 vê %2.").arg(shown, companiesSentence(codes));
    } else if (name == QLatin1String("revoke")) {
        plant.revokeCompanies(user, codes);
        said << QStringLiteral("%1 não vê mais %2.").arg(shown, companiesSentence(codes));
    } else if (name == QLatin1String("role-password")) {
        plant.setRolePassword(password);
        said << QStringLiteral("Senha do papel %1 trocada.").arg(QLatin1String(plantdb::PlantFile::kRole));
    }
    link.execute(QStringLiteral("COMMIT"));
    for (const QString &line : said)
        say(line);
}

// The copy is written like a new plant file (a temporary put in place when
// whole, never over an existing file, readable by the owner alone: it holds
// the password hashes); SQLite reads a snapshot, so sessions go on.
void backup(sqlite3 *db, const QString &destination)
{
    // Refuse makes an existing destination an error, and 0600 gives the copy to its owner only.
    OutputFiles outputs(OutputFiles::Existing::Refuse, 0600);
    const int output = outputs.add(QString(), QFile::encodeName(destination));
    const QString shown = outputs.shownName(output);
    // Must come before the open below: without SQLITE_OPEN_CREATE SQLite does not create the file,
    // so the temporary has to exist already.
    outputs.prepare();
    sqlite3 *copy = nullptr;
    if (sqlite3_open_v2(outputs.temporaryName(output).constData(), &copy, SQLITE_OPEN_READWRITE, temporaryFileVfs())
        != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close. SQLite can
        // return a handle even when opening fails, and that handle must still be closed; closing a
        // null one does nothing.
        const QString message = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QString();
        sqlite3_close(copy);
        throw Error(QStringLiteral("Não foi possível criar %1: %2").arg(shown, message));
    }
    try {
        // A copy cut short is removed anyway: no journal beside the temporary.
        plantdb::sqliteExec(copy, QStringLiteral("PRAGMA journal_mode = OFF"));
        plantdb::PlantFile::copyInto(db, copy);
    } catch (const Error &) {
        sqlite3_close(copy);
        // A recorded write failure gives a message with the file and the cause; without one the
        // original error goes on unchanged.
        if (const int error = lastWriteFailure(); error != 0)
            throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(shown, writeFailureReason(error)));
        throw;
    }
    // The close comes before the commit, and its result is checked, so a copy that did not finish
    // properly is not put in place.
    if (sqlite3_close(copy) != SQLITE_OK)
        throw Error(QStringLiteral("Não foi possível gravar %1.").arg(shown));
    outputs.commit();
    // With "-" the standard output carries the database itself, and a line of text after it would
    // corrupt the copy.
    if (!outputs.isStandardOutput(output))
        say(QStringLiteral("Cópia gravada em %1.").arg(shown));
}

} // namespace

// Tells whether adminCommand knows the name, without running anything.
bool isAdminCommand(const QString &command)
{
    return find(command) != nullptr;
}

// Builds the help from kCommands, two lines for a command. The purpose is decoded as UTF-8 because
// it has accented letters; names and arguments are plain ASCII.
QString adminUsage()
{
    QString usage
        = QStringLiteral("\n   Administração, para quem pode gravar o arquivo (novas senhas de R11_NEW_PASSWORD "
                         "ou digitadas duas vezes):");
    for (const Command &c : kCommands)
        usage += QStringLiteral("\n     r11-plantdb %1 %2\n         %3")
                     .arg(QLatin1String(c.name), QLatin1String(c.arguments), QString::fromUtf8(c.purpose));
    return usage;
}

// Order matters here: arguments are checked first, then passwords are obtained, and the plant is
// opened last, so bad input ends the command before the plant is touched.
void adminCommand(const QString &name, const QStringList &args)
{
    const Command *command = find(name);
    if (!command)
        throw Error(QStringLiteral("Comando desconhecido: %1").arg(name));
    // These commands take no options, so a word starting with two dashes is refused before the
    // count is checked. A single "-" passes, since backup uses it for standard output.
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("--")))
            throw unknownOption(a);
    // The first argument is the plant. For "user-add planta ana 1,2" there are three arguments, so
    // extra is 2: at least the minimum of 1, with no upper limit.
    const qsizetype extra = args.size() - 1;
    if (args.isEmpty() || extra < command->minimum || (command->maximum >= 0 && extra > command->maximum))
        throw UsageError(QStringLiteral("uso: r11-plantdb %1 %2")
                             .arg(QLatin1String(command->name), QLatin1String(command->arguments)));
    const QString path = args.first();
    // A new user's name is checked before anything is asked; a listed name
    // (of a file made before the check) is shown with its controls escaped.
    const QString user = extra == 0 || name == QLatin1String("backup") ? QString()
        : name == QLatin1String("user-add")                            ? plantdb::UserName::forNewUser(args.at(1))
                                                                       : plantdb::UserName::stored(args.at(1));
    const QString shown = visibleText(user);
    // Codes start at the third argument; commands without them get an empty list, because mid past
    // the end returns nothing.
    const QList<int> codes = companies(args.mid(2));
    // Refused here, before any connection, which is why serverAdmin has no branch for backup.
    if (name == QLatin1String("backup") && data::ServerAddress::isServerAddress(path))
        throw Error(QStringLiteral("backup copia um arquivo de planta; a planta de um servidor se copia com pg_dump "
                                   "(veja docs/server.md)."));

    // Passwords are asked before the file is touched, so that a typing
    // mistake leaves it as it was.
    QString password;
    if (name == QLatin1String("user-add") || name == QLatin1String("user-password"))
        password = newPassword(shown);
    else if (name == QLatin1String("role-password")) {
        password = newPassword(QLatin1String(plantdb::PlantFile::kRole));
        session::roleStatement(password); // refuses what cannot travel in the role statement
    }

    if (data::ServerAddress::isServerAddress(path)) {
        serverAdmin(name, path, user, shown, codes, password);
        return;
    }
    // Closes the connection on leaving the function, also when a command below throws.
    AdminFile file(path);
    sqlite3 *db = file.db();
    if (name == QLatin1String("users")) {
        for (const plantdb::PlantFile::Account &a : plantdb::PlantFile::accounts(db))
            say(QStringLiteral("%1: %2").arg(visibleText(a.name), companyList(a.companies)));
    } else if (name == QLatin1String("user-add")) {
        // In these branches the message follows the change, so a call that throws prints no
        // success.
        plantdb::PlantFile::createUser(db, user, password, codes);
        say(QStringLiteral("Usuário %1 criado; empresas: %2.").arg(shown, companyList(codes)));
    } else if (name == QLatin1String("user-password")) {
        plantdb::PlantFile::setUserPassword(db, user, password);
        say(QStringLiteral("Senha de %1 trocada.").arg(shown));
    } else if (name == QLatin1String("user-remove")) {
        plantdb::PlantFile::removeUser(db, user);
        say(QStringLiteral("Usuário %1 removido.").arg(shown));
    } else if (name == QLatin1String("grant")) {
        plantdb::PlantFile::grantCompanies(db, user, codes);
        say(QStringLiteral("%1 vê %2.").arg(shown, companiesSentence(codes)));
    } else if (name == QLatin1String("revoke")) {
        plantdb::PlantFile::revokeCompanies(db, user, codes);
        say(QStringLiteral("%1 não vê mais %2.").arg(shown, companiesSentence(codes)));
    } else if (name == QLatin1String("role-password")) {
        plantdb::PlantFile::setRolePassword(db, password);
        say(QStringLiteral("Senha do papel %1 trocada.").arg(QLatin1String(plantdb::PlantFile::kRole)));
    } else if (name == QLatin1String("backup")) {
        backup(db, args.at(1));
    }
}

} // namespace r11::tools

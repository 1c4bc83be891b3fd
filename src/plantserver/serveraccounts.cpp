// The plant's users on the server: logins that are members of the plant's
// group, with their companies in the plant's accounts table.
#include "base/errors.h"
#include "plantdb/username.h"
#include "rolefunctions.h"
#include "roleproof.h"
#include "serverdialect.h"
#include "serverlink.h"
#include "serverplant.h"

namespace r11::plantserver {

namespace {

// Put into the SQL text with arg, because a table name cannot be a $1 parameter.
const QString kAccounts = QStringLiteral("r11_data.talvex__usuario_empresa");
const QString kCompanies = QStringLiteral("r11_data.talvex_fis__empresa");

} // namespace

// The group role whose members are this plant's users. No row and a NULL in the row end in the
// same error.
QString ServerPlant::memberRole()
{
    const QList<ServerLink::Row> rows = link_.query(QStringLiteral("SELECT member_role FROM r11_private.plant"));
    if (rows.isEmpty() || !rows.first().value(0))
        throw DatabaseError(QStringLiteral("O banco de planta do servidor é de uma versão anterior deste programa; "
                                           "crie-o de novo com r11-plantdb create."));
    return *rows.first().value(0);
}

// pg_roles lists the roles of the whole server, not of one database, so a login found here need
// not be a user of this plant.
bool ServerPlant::loginExists(const QString &login)
{
    return !link_.query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1"), {login}).isEmpty();
}

// Passes when the login exists, is no superuser and belongs to the plant's group; name serves only
// the message. Superusers are left out because pg_has_role counts them as members of every role,
// which would let the user commands below change them.
void ServerPlant::checkPlantUser(const QString &name, const QString &login)
{
    const QList<ServerLink::Row> rows
        = link_.query(QStringLiteral("SELECT pg_catalog.pg_has_role(r.oid, $2, 'MEMBER') FROM pg_catalog.pg_roles r "
                                     "WHERE r.rolname = $1 AND NOT r.rolsuper"),
            {login, memberRole()});
    if (rows.isEmpty() || rows.first().value(0) != std::optional<QString>(QStringLiteral("t")))
        throw DatabaseError(QStringLiteral("Usuário não encontrado no banco de planta: %1").arg(name));
}

// True when the login is a direct member of some group besides this plant's, whatever that group
// is for. removeUser keeps such a login, and setUserPassword reports it.
bool ServerPlant::isShared(const QString &login)
{
    return !link_
                .query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_auth_members m JOIN pg_catalog.pg_roles r ON r.oid "
                                      "= m.member JOIN pg_catalog.pg_roles g ON g.oid = m.roleid WHERE r.rolname = $1 "
                                      "AND g.rolname <> $2"),
                    {login, memberRole()})
                .isEmpty();
}

// What one member may take, in this plant's database: temporary files (where
// this owner may set it: a superuser's setting) and idle transactions, which
// hold locks and old rows. A member sets the second lower, never the first.
void ServerPlant::setBounds(const QString &login)
{
    // ALTER ROLE takes no bound parameters, so names and values go into the text quoted by
    // identifier and literal. IN DATABASE limits the settings to this plant's database.
    const QString database = link_.identifier(
        link_.query(QStringLiteral("SELECT pg_catalog.current_database()")).first().first().value_or(QString()));
    QString bounds = QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET idle_in_transaction_session_timeout = %3;\n")
                         .arg(link_.identifier(login), database, link_.literal(QLatin1String(kIdleTransactionLimit)));
    // Asked first because the ALTER ROLE would fail for an owner without the privilege; such an
    // owner still sets the idle limit.
    if (link_.query(QStringLiteral("SELECT pg_catalog.has_parameter_privilege('temp_file_limit', 'SET')"))
            .first()
            .value(0)
        == std::optional<QString>(QStringLiteral("t")))
        bounds += QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET temp_file_limit = %3;\n")
                      .arg(link_.identifier(login), database, link_.literal(QLatin1String(kTemporaryFileLimit)));
    // IF NOT EXISTS keeps the count of a login that already has a sequence. The name needs no
    // quotes, being a fixed prefix and the hex MD5 of the login; r11_set_role builds the same name
    // from session_user and falls back to a shared counter when it finds none.
    link_.execute(bounds + QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1;").arg(failureCounter(login)));
}

// Goes through the whole list and throws at the first unknown company. Callers run it before they
// write, so that one bad code does not leave half of a list applied. An empty list passes.
void ServerPlant::checkCompanies(const QList<int> &companies)
{
    for (int company : companies)
        if (link_
                .query(QStringLiteral("SELECT 1 FROM %1 WHERE codigo_empresa = $1").arg(kCompanies),
                    {QString::number(company)})
                .isEmpty())
            throw DatabaseError(QStringLiteral("Empresa não encontrada: %1; nada foi alterado.").arg(company));
}

QList<ServerPlant::Account> ServerPlant::accounts()
{
    QList<Account> out;
    // The join folds rolname as UserName::stored does, so login maria finds the rows of MARIA. The
    // left join keeps users without a company. The group itself is excluded by name, since
    // pg_has_role holds a role to be a member of itself.
    const QList<ServerLink::Row> rows = link_.query(
        QStringLiteral("SELECT r.rolname, string_agg(u.codigo_empresa::text, ',' ORDER BY u.codigo_empresa) "
                       "FROM pg_catalog.pg_roles r LEFT JOIN %1 u ON u.usuario = "
                       "translate(r.rolname, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') "
                       "WHERE pg_catalog.pg_has_role(r.oid, $1, 'MEMBER') AND r.rolname <> $1 AND r.rolcanlogin AND "
                       "NOT r.rolsuper GROUP BY r.rolname ORDER BY r.rolname")
            .arg(kAccounts),
        {memberRole()});
    for (const ServerLink::Row &row : rows) {
        const QString login = row.value(0).value_or(QString());
        Account a {plantdb::UserName::stored(login), {}};
        // "1,5,12" gives three companies. The NULL of a user without any becomes an empty string,
        // and skipping empty parts leaves the list empty.
        for (const QString &code : row.value(1).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
            a.companies << code.toInt();
        // Zero stands for a login without a sequence, for one with no wrong proof yet, and for one
        // whose last proof was right, since r11_set_role then resets the sequence to its unused
        // state.
        const QList<ServerLink::Row> failures = link_.query(
            QStringLiteral("SELECT coalesce(pg_catalog.pg_sequence_last_value(pg_catalog.to_regclass($1)), 0)"),
            {failureCounter(login)});
        a.failedProofs = failures.value(0).value(0).value_or(QString()).toLongLong();
        out << a;
    }
    return out;
}

// Returns true when the login was created and false when an existing one joined the plant. Name,
// group and companies are checked before the first change, so an error in them leaves no role
// behind.
bool ServerPlant::createUser(
    const QString &name, const QString &password, const QList<int> &companies, Existing existing)
{
    const QString stored = plantdb::UserName::forNewUser(name);
    const QString login = plantserver::loginName(stored);
    const QString members = link_.identifier(memberRole());
    checkCompanies(companies);
    const bool exists = loginExists(login);
    // An existing login that is not refused only joins the group: it keeps its own password, and
    // the one given here goes unused.
    if (exists) {
        if (existing == Existing::Refuse)
            throw DatabaseError(QStringLiteral("O usuário %1 já existe no servidor; nada foi alterado.").arg(stored));
        link_.execute(QStringLiteral("GRANT %1 TO %2").arg(members, link_.identifier(login)));
    } else {
        // The verifier is made here: the password never travels in a statement.
        link_.execute(
            QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 CONNECTION LIMIT %3 IN ROLE %4")
                .arg(link_.identifier(login), link_.literal(QString::fromUtf8(link_.passwordVerifier(login, password))))
                .arg(kConnectionsPerUser)
                .arg(members));
    }
    // Both steps come after the login is in the group: grantCompanies checks the membership again
    // and would throw without it.
    setBounds(login);
    grantCompanies(stored, companies);
    return !exists;
}

// The result says whether the login belongs to other groups too. A role has one password for the
// whole server, so the change then reaches beyond this plant.
bool ServerPlant::setUserPassword(const QString &name, const QString &password)
{
    // Folded with stored and not with forNewUser: the rules for new names do not keep an existing
    // user from being managed.
    const QString stored = plantdb::UserName::stored(name);
    const QString login = plantserver::loginName(stored);
    checkPlantUser(stored, login);
    link_.execute(
        QStringLiteral("ALTER ROLE %1 PASSWORD %2")
            .arg(link_.identifier(login), link_.literal(QString::fromUtf8(link_.passwordVerifier(login, password)))));
    return isShared(login);
}

// Returns true when the login stays on the server because it is shared, false when the role was
// dropped.
bool ServerPlant::removeUser(const QString &name)
{
    const QString stored = plantdb::UserName::stored(name);
    const QString login = plantserver::loginName(stored);
    checkPlantUser(stored, login);
    // Accounts go by the folded name, while the counter and the role go by the login, so each
    // statement needs its own form.
    link_.query(QStringLiteral("DELETE FROM %1 WHERE usuario = $1").arg(kAccounts), {stored});
    link_.execute(QStringLiteral("DROP SEQUENCE IF EXISTS %1").arg(failureCounter(login)));
    // A login of another plant too stays, for that plant: it only leaves this one.
    if (isShared(login)) {
        const QString database = link_.identifier(
            link_.query(QStringLiteral("SELECT pg_catalog.current_database()")).first().first().value_or(QString()));
        // RESET ALL takes back what setBounds set for this database, and the login's settings for
        // other databases stay.
        link_.execute(QStringLiteral("REVOKE %1 FROM %2; ALTER ROLE %2 IN DATABASE %3 RESET ALL")
                          .arg(link_.identifier(memberRole()), link_.identifier(login), database));
        return true;
    }
    // PostgreSQL refuses this while the role still owns objects or holds privileges in some
    // database. Its group membership and its settings go with it.
    link_.execute(QStringLiteral("DROP ROLE %1").arg(link_.identifier(login)));
    return false;
}

void ServerPlant::grantCompanies(const QString &name, const QList<int> &companies)
{
    const QString stored = plantdb::UserName::stored(name);
    checkPlantUser(stored, plantserver::loginName(stored));
    checkCompanies(companies);
    // A company the user already has adds no second row, so a grant can be repeated. The casts
    // give the parameters their types, which a bare SELECT list would not.
    for (int company : companies)
        link_.query(QStringLiteral("INSERT INTO %1 (usuario, codigo_empresa) SELECT $1::varchar, $2::numeric WHERE NOT "
                                   "EXISTS (SELECT 1 FROM %1 WHERE usuario = $1::varchar AND codigo_empresa = "
                                   "$2::numeric)")
                        .arg(kAccounts),
            {stored, QString::number(company)});
}

void ServerPlant::revokeCompanies(const QString &name, const QList<int> &companies)
{
    const QString stored = plantdb::UserName::stored(name);
    checkPlantUser(stored, plantserver::loginName(stored));
    checkCompanies(companies);
    // A company that exists but was not granted deletes nothing and raises no error; an unknown
    // one has already thrown above.
    for (int company : companies)
        link_.query(QStringLiteral("DELETE FROM %1 WHERE usuario = $1 AND codigo_empresa = $2").arg(kAccounts),
            {stored, QString::number(company)});
}

void ServerPlant::setRolePassword(const QString &password)
{
    // The new verifier is made here: the password never reaches the server.
    const RoleVerifier verifier = RoleVerifier::make(password);
    // One UPDATE replaces the three values together, so a challenge cannot pair a new salt with an
    // old key. It has no WHERE because the table holds one row, which the role functions read with
    // INTO STRICT. session_secret is not touched, so resume tokens already given keep their value.
    link_.query(QStringLiteral("UPDATE r11_private.plant SET role_salt = pg_catalog.decode($1, 'hex'), "
                               "role_iterations = $2::integer, role_stored_key = pg_catalog.decode($3, 'hex')"),
        {QString::fromLatin1(verifier.salt.toHex()), QString::number(verifier.iterations),
            QString::fromLatin1(verifier.storedKey.toHex())});
}

} // namespace r11::plantserver

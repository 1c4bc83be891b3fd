/*
 * Parses a PostgreSQL address into host, port, database, user and checked options, and writes
 * these out again for Qt's driver or for the client library. parse splits the raw text first and
 * percent-decodes the pieces afterwards, then adds the security and timeout defaults the address
 * left out. Refusals leave parse as a DatabaseError, while a weaker setting is recorded in the
 * address and reported on stderr. The output methods only quote and join what parse stored. A
 * separate scope object hides some environment variables from the client library and restores them
 * when destroyed.
 */
#include "serveraddress.h"

#include "base/errors.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace r11::data {

namespace {

// Connection keywords an address may carry: where the server is and how the
// channel is secured. Not user, password, passfile, service or options: those
// would log in as someone else, read a secret or set the session up otherwise.
const char *const kAllowedOptions[]
    = {"host", "hostaddr", "port", "sslmode", "sslrootcert", "sslcert", "sslkey", "sslcrl", "sslcrldir", "sslsni",
        "requirepeer", "connect_timeout", "application_name", "target_session_attrs", "keepalives", "keepalives_idle",
        "keepalives_interval", "keepalives_count", "tcp_user_timeout", "gssencmode", "channel_binding", "krbsrvname"};

// The match is exact and case-sensitive, so "SSLMODE" is refused. A keyword added to the list
// reaches both output strings without further changes.
bool allowed(const QString &keyword)
{
    for (const char *k : kAllowedOptions)
        if (keyword == QLatin1String(k))
            return true;
    return false;
}

// Used only when the address sets no connect_timeout. The client library applies it to each host
// of a list separately, so a failover list can take a multiple of it.
constexpr int kConnectTimeoutSeconds = 15;

// Variables of the client library that change the session, not where it goes.
const char *const kSessionVariables[]
    = {"PGOPTIONS", "PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR", "PGDATESTYLE", "PGTZ", "PGGEQO", "PGCLIENTENCODING"};

// A missing keyword and one with an empty value both come back empty; use hasOption where the
// difference matters.
QString option(const ServerAddress &address, const char *keyword)
{
    for (const auto &[k, v] : address.options)
        if (k == QLatin1String(keyword))
            return v;
    return QString();
}

// Tells "not given" from "given as empty". A default is added only for a keyword that is absent,
// so an explicit empty value stays as the user wrote it.
bool hasOption(const ServerAddress &address, const char *keyword)
{
    for (const auto &[k, v] : address.options)
        if (k == QLatin1String(keyword))
            return true;
    return false;
}

// The checks a server must pass before any secret goes to it, where the
// address does not set them itself; and what an address weakens, said once.
bool onSockets(const ServerAddress &address)
{
    // An empty host splits into one empty entry and counts as a socket. One network name in the
    // list is enough to make the result false: "/tmp,db1" gets the TCP settings.
    const QStringList hosts = address.host.split(QLatin1Char(','));
    return std::all_of(hosts.cbegin(), hosts.cend(), [](const QString &host) {
        return host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@'));
    });
}

// Needs the final host and options, because it chooses between socket and TCP rules and fills in
// only what is absent. At most one weakness is kept, and the sslmode one comes before the
// channel_binding one.
void secure(ServerAddress &address)
{
    if (onSockets(address)) {
        if (!hasOption(address, "requirepeer"))
            address.options.emplace_back(QStringLiteral("requirepeer"), QStringLiteral("postgres"));
        else if (option(address, "requirepeer").isEmpty())
            address.weakness = QStringLiteral("requirepeer vazio: o servidor no soquete não prova quem é");
        // The client library does not use TLS on Unix sockets, so the settings below would have no
        // effect here.
        return;
    }
    if (!hasOption(address, "sslmode"))
        address.options.emplace_back(QStringLiteral("sslmode"), QStringLiteral("verify-full"));
    // Read after the default was added, so an address without sslmode is judged as verify-full.
    const QString mode = option(address, "sslmode");
    const bool encrypted = mode == QLatin1String("require") || mode == QLatin1String("verify-ca")
        || mode == QLatin1String("verify-full");
    // Requiring channel binding without TLS would make the login fail, so sslmode=disable or
    // prefer gets no such default. With sslmode=require it is added, but the weakness below is
    // still recorded.
    if (encrypted && !hasOption(address, "channel_binding"))
        address.options.emplace_back(QStringLiteral("channel_binding"), QStringLiteral("require"));
    if (mode != QLatin1String("verify-full"))
        address.weakness = QStringLiteral("sslmode=%1: o certificado do servidor não é verificado para o nome %2")
                               .arg(mode, address.host);
    else if (option(address, "channel_binding") != QLatin1String("require"))
        address.weakness = QStringLiteral("channel_binding=%1: a senha não fica presa ao canal cifrado")
                               .arg(option(address, "channel_binding"));
}

void warnOnce(const QString &weakness)
{
    static std::atomic_bool warned {false};
    // The empty test comes first so that an address with no weakness does not use up the single
    // warning. The atomic exchange lets just one thread print; later addresses stay silent for the
    // rest of the process, even with a different weakness.
    if (weakness.isEmpty() || warned.exchange(true))
        return;
    const QByteArray text = QStringLiteral("Aviso: o endereço do servidor PostgreSQL pede menos segurança (%1); "
                                           "use-o só numa rede em que confia.\n")
                                .arg(weakness)
                                .toUtf8();
    std::fputs(text.constData(), stderr);
}

// Builds the exception without throwing it, so the throw stays visible at each call.
DatabaseError refused(const QString &why)
{
    return DatabaseError(QStringLiteral("Endereço do servidor PostgreSQL (SERVER NAME) recusado: %1").arg(why));
}

DatabaseError refused(const QString &why);

// One port, or a list of them for a list of hosts (an empty one: the default).
QString checkedPorts(const QString &text)
{
    // Empty entries are accepted and keep their place, so "5432,,5433" still lines up with three
    // hosts. Both "0" and "65536" are refused, as is text that is not a number.
    for (const QString &port : text.split(QLatin1Char(','))) {
        bool ok = port.isEmpty();
        const int number = ok ? 0 : port.toInt(&ok);
        if (!ok || (!port.isEmpty() && (number < 1 || number > 65535)))
            throw refused(QStringLiteral("porta inválida '%1'.").arg(port));
    }
    return text;
}

// Call this on pieces already split: an escaped delimiter such as %40 in a user name must not be
// taken for a real "@". A "+" stays a plus sign and does not become a blank.
QString decoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// A value as the client library's connection string quotes it.
QString quoted(const QString &value)
{
    QString out = value;
    // Backslashes must be doubled before quotes are escaped. In the other order the backslash
    // added for a quote would itself be doubled, and the quote would end the value early. O'Neil
    // becomes 'O\'Neil'.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

bool ServerAddress::isServerAddress(const QString &serverName)
{
    return serverName.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || serverName.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

ServerAddress ServerAddress::parse(const QString &serverName)
{
    if (!isServerAddress(serverName))
        throw refused(QStringLiteral("começa com postgresql://"));
    ServerAddress address;
    // Searching for "://" instead of skipping a fixed length serves both accepted prefixes.
    QString rest = serverName.mid(serverName.indexOf(QLatin1String("://")) + 3);
    QString query;
    // The options are cut off before the search for a slash, so the slashes in "?host=/socket/dir"
    // are not taken for the start of the database name.
    if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    if (rest.contains(QLatin1Char('#')))
        throw refused(QStringLiteral("o endereço não pode ter '#'."));
    QString authority = rest;
    if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        authority = rest.left(slash);
        address.database = decoded(rest.mid(slash + 1));
    }
    // The last "@" is used, so an earlier unescaped one belongs to the user name.
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = authority.left(at);
        if (userInfo.contains(QLatin1Char(':')))
            throw refused(QStringLiteral("a senha não pode estar no endereço; informe-a em PASSWORD."));
        address.user = decoded(userInfo);
        authority = authority.mid(at + 1);
    }
    // host[:port] or [v6 address][:port], or a list of them separated by commas
    // (failover: the client library tries each in turn).
    QStringList hosts;
    QStringList ports;
    // An empty authority still yields one entry, with empty host and port, which leads to the
    // socket rules.
    for (const QString &entry : authority.split(QLatin1Char(','))) {
        QString host = entry;
        QString port;
        const qsizetype close = entry.lastIndexOf(QLatin1Char(']'));
        const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
        // A colon starts a port only after a closing bracket or when it is the entry's sole colon.
        // "db:5433" and "[::1]:5433" are split; "[::1]" and a bare "::1" stay whole.
        if (colon > close && (close >= 0 || entry.indexOf(QLatin1Char(':')) == colon)) {
            host = entry.left(colon);
            port = entry.mid(colon + 1);
        }
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        // Decoding lets a socket folder be written in the host position, as "%2Ftmp" for "/tmp".
        hosts << decoded(host);
        ports << port;
    }
    address.host = hosts.join(QLatin1Char(','));
    // Hosts without ports leave the field empty instead of a row of commas. With "a:5432,b" it
    // becomes "5432,", and the empty second entry means the default port for b.
    if (std::any_of(ports.cbegin(), ports.cend(), [](const QString &p) { return !p.isEmpty(); }))
        address.port = checkedPorts(ports.join(QLatin1Char(',')));

    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so a value may contain more of them. A pair without one is
        // a keyword with an empty value.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString keyword = decoded(eq < 0 ? pair : pair.left(eq));
        const QString value = eq < 0 ? QString() : decoded(pair.mid(eq + 1));
        // The allowed list would refuse this keyword and the next two as well; they are tested
        // first to give the user a more helpful reason.
        if (keyword == QLatin1String("password") || keyword == QLatin1String("passfile"))
            throw refused(QStringLiteral("a senha não pode estar no endereço; informe-a em PASSWORD."));
        if (keyword == QLatin1String("user"))
            throw refused(QStringLiteral("o usuário vem de USER NAME, não do endereço."));
        if (keyword == QLatin1String("dbname"))
            throw refused(QStringLiteral("escreva o banco de dados depois da barra: postgresql://SERVIDOR/BANCO."));
        // This message names the keyword and not its value, so whatever was typed there is not
        // echoed.
        if (!allowed(keyword))
            throw refused(QStringLiteral("a opção '%1' não é aceita.").arg(keyword));
        // Qt's driver reads its options separated by ';' and the client library by blanks.
        if (value.contains(QLatin1Char(';')) || value.contains(QChar(0)))
            throw refused(QStringLiteral("o valor de '%1' tem ';'.").arg(keyword));
        if (keyword == QLatin1String("host")) {
            address.host = value;
        } else if (keyword == QLatin1String("port")) {
            address.port = checkedPorts(value);
        } else {
            address.options.emplace_back(keyword, value);
        }
    }
    if (address.database.isEmpty())
        throw refused(QStringLiteral("falta o banco de dados: postgresql://SERVIDOR/BANCO."));
    // Must follow the loop, since an option may have changed the host from network to socket or
    // supplied a setting that would otherwise be added.
    secure(address);
    warnOnce(address.weakness);
    // A server that never answers is given up on, as a plant's network may
    // stall: the client library would wait for ever.
    if (!hasOption(address, "connect_timeout"))
        address.options.emplace_back(QStringLiteral("connect_timeout"), QString::number(kConnectTimeoutSeconds));
    // Over TCP, a peer that went away without a word is noticed within about a minute.
    if (!onSockets(address))
        for (const auto &[keyword, value] : {std::pair {"keepalives", "1"}, std::pair {"keepalives_idle", "30"},
                 std::pair {"keepalives_interval", "10"}, std::pair {"keepalives_count", "3"}})
            if (!hasOption(address, keyword))
                address.options.emplace_back(QLatin1String(keyword), QLatin1String(value));
    return address;
}

// Host, database and login are absent because Qt's connection takes them through separate setters.
// The port is here as text because Qt's own port setter takes one integer and cannot hold a list.
// parse has refused ";" in option values, so the separator stays unambiguous.
QString ServerAddress::driverOptions() const
{
    QStringList parts;
    if (!port.isEmpty())
        parts << QStringLiteral("port=") + quoted(port);
    for (const auto &[keyword, value] : options)
        parts << keyword + QLatin1Char('=') + quoted(value);
    return parts.join(QLatin1Char(';'));
}

// The login comes from the caller, not from the user field. Empty parts are left out, which lets
// the client library use its own defaults, whereas dbname is written in every case. The result
// holds the password in plain text, so keep it out of logs and messages.
QByteArray ServerAddress::connectionString(const QString &login, const QString &password) const
{
    QStringList parts;
    if (!host.isEmpty())
        parts << QStringLiteral("host=") + quoted(host);
    if (!port.isEmpty())
        parts << QStringLiteral("port=") + quoted(port);
    parts << QStringLiteral("dbname=") + quoted(database);
    if (!login.isEmpty())
        parts << QStringLiteral("user=") + quoted(login);
    if (!password.isEmpty())
        parts << QStringLiteral("password=") + quoted(password);
    for (const auto &[keyword, value] : options)
        parts << keyword + QLatin1Char('=') + quoted(value);
    return parts.join(QLatin1Char(' ')).toUtf8();
}

// The environment belongs to the whole process, so other threads also see these variables missing
// while the object lives. Keep its scope down to the opening of the connection.
ServerEnvironmentShield::ServerEnvironmentShield()
{
    for (const char *name : kSessionVariables)
        if (qEnvironmentVariableIsSet(name)) {
            // The value is copied before it is removed. The name can be kept as a bare pointer
            // because it points to a string literal.
            saved_.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
}

// Puts back just the variables that were set at construction, overwriting a value given to them in
// the meantime.
ServerEnvironmentShield::~ServerEnvironmentShield()
{
    for (const auto &[name, value] : saved_)
        qputenv(name, value);
}

} // namespace r11::data

#pragma once
// A PostgreSQL server named as its clients know it:
//   postgresql://[user@][host][:port]/database[?host=/socket/dir&sslmode=...]
// The parameter text keeps the user's name and password: a name that holds a
// password is refused, and so is any option that would carry a secret, pick
// a login or change the session's settings behind the connection's back.
// No secret goes to a server that has not proved itself: on a Unix socket the
// server must run as its system user (requirepeer, postgres unless the
// address names another); over TCP its certificate must be verified for the
// host name and the login proven with SCRAM bound to that channel. An address
// that asks for less says so itself, and the program warns once.
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace r11::data {

class ServerAddress {
public:
    // Whether a server name is a PostgreSQL address (postgresql:// or postgres://).
    static bool isServerAddress(const QString &serverName);
    // Throws r11::DatabaseError for a name it cannot take, saying why.
    static ServerAddress parse(const QString &serverName);

    QString host; // a name, an address, or a folder of Unix sockets; or a list of them, separated by commas
    QString port; // empty for the default; or a list, one for each host
    QString database;
    QString user; // empty when the address names none
    std::vector<std::pair<QString, QString>> options; // further connection keywords, checked
    QString weakness; // why the server is not proven as it should be; empty when it is

    // The options as Qt's PostgreSQL driver takes them.
    QString driverOptions() const;
    // The whole connection string for the client library.
    QByteArray connectionString(const QString &login, const QString &password) const;
};

// While it lives, the client library's environment variables that would set
// the session up otherwise than the address says (PGOPTIONS, PGSERVICE, ...)
// are out of its sight; they are put back afterwards.
class ServerEnvironmentShield {
public:
    ServerEnvironmentShield();
    ~ServerEnvironmentShield();
    ServerEnvironmentShield(const ServerEnvironmentShield &) = delete;
    ServerEnvironmentShield &operator=(const ServerEnvironmentShield &) = delete;

private:
    std::vector<std::pair<const char *, QByteArray>> saved_;
};

} // namespace r11::data

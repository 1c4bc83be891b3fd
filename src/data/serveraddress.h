#pragma once
// A PostgreSQL server named as its clients know it:
//   postgresql://[user@][host][:port]/database[?host=/socket/dir&sslmode=...]
// The parameter text keeps the user's name and password: a name that holds a
// password is refused, and so is any option that would carry a secret, pick
// a login or change the session's settings behind the connection's back.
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

    QString host; // a name, an address, or a folder of Unix sockets
    int port = -1;
    QString database;
    QString user; // empty when the address names none
    std::vector<std::pair<QString, QString>> options; // further connection keywords, checked

    // The options as Qt's PostgreSQL driver takes them.
    QString driverOptions() const;
    // The whole connection string for the client library.
    QByteArray connectionString(const QString &login, const QString &password) const;
};

} // namespace r11::data

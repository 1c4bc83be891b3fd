#pragma once
// The session data module: the library's one database connection and the
// session set-up that runs on every connect (role, national-language
// parameters, current company).
#include "data/connection.h"

#include <QObject>
#include <QPointer>

namespace r11::session {

class SessionModule : public QObject {
    Q_OBJECT
public:
    explicit SessionModule(QObject *owner = nullptr);
    ~SessionModule() override;

    data::Connection connection;

    // The after-connect handler: runs the session set-up on the connection just made.
    void setUpSession(data::Connection &connected);
};

// The parameter text's name of the company made current at every connect.
inline const QString kDefaultCompany = QStringLiteral("DEFAULT COMPANY");

// What a host hands over to connect: the parameter text's four values.
struct Login {
    QString server;
    QString user;
    QString password;
    QString company; // empty: no "DEFAULT COMPANY"
    QByteArray fileNameCodeset = QByteArrayLiteral("UTF-8"); // how the embedded database's name is on disk
};

// Fills the connection's parameters from a login, replacing the last one's.
void setLogin(data::Connection &connection, const Login &login);

// The one instance, from load to LibExit; null outside that span.
extern QPointer<SessionModule> sessionModule;

// The connection of sessionModule; throws r11::Error when there is none.
data::Connection &globalConnection();

// The plant's role, by name: a name every user knows, which a message may
// name whatever letters it shares with the role's password.
inline constexpr const char *kRoleName = "TALVEX_USER";

// The role statement for a password. The statement cannot bind a parameter, so
// the password goes into the text as a quoted identifier; a password that
// cannot be quoted safely (a double quote, a control character, empty) is
// refused with an error that does not show it.
QString roleStatement(const QString &password);

// "DEFAULT COMPANY" as a number with the library's number settings; 0 when
// empty or not a finite number.
double companyFromText(const QString &text);

} // namespace r11::session

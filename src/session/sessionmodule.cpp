/*
 * Sets up each database session for the library. Every connect runs setUpSession, which first
 * takes the role with the configured password, then sets the national-language parameters, and
 * last makes the default company current; an error in one step keeps the later ones from running.
 * That company comes from the connection's parameters, so setLogin must have stored it before the
 * connect. Other code reaches the shared connection through globalConnection.
 */
#include "sessionmodule.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/secrets.h"
#include "data/statement.h"
#include "routines.h"
#include "settings.h"

#include <cmath>

namespace r11::session {

QPointer<SessionModule> sessionModule;

SessionModule::SessionModule(QObject *owner) : QObject(owner)
{
    connection.setAfterConnect([this](data::Connection &connected) { setUpSession(connected); });
}

SessionModule::~SessionModule()
{
    connection.close();
}

data::Connection &globalConnection()
{
    // A QPointer turns null by itself when its object is deleted, so a destroyed module ends in
    // this error and not in a dangling reference.
    if (!sessionModule)
        throw Error(QStringLiteral("A biblioteca não foi inicializada."));
    return sessionModule->connection;
}

QString roleStatement(const QString &password)
{
    if (password.isEmpty())
        throw Error(QStringLiteral("A senha do papel TALVEX_USER está vazia na configuração."));
    for (const QChar c : password) {
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            throw Error(QStringLiteral("A senha do papel TALVEX_USER contém caracteres que não podem ser "
                                       "usados com segurança (aspas duplas ou caracteres de controle)."));
    }
    return QStringLiteral("SET ROLE TALVEX_USER IDENTIFIED BY \"%1\"").arg(password);
}

double companyFromText(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // With ',' as separator, "12,5" becomes "12.5" and gives 12.5, while "1.234,5" becomes
    // "1.234.5", which is no number and gives 0.
    t.replace(formatSettings().decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok); // the C locale: no grouping, '.' only
    // "nan" and "inf" read as numbers, but no company has such a code.
    return ok && std::isfinite(value) ? value : 0;
}

void SessionModule::setUpSession(data::Connection &connected)
{
    data::Statement q(connected);

    const std::optional<QString> password = rolePassword();
    if (!password)
        throw Error(QStringLiteral("A senha do papel TALVEX_USER não está configurada: defina R11_ROLE_PASSWORD "
                                   "ou grave-a em %1 (somente o dono pode ler).")
                        .arg(rolePasswordFilePath()));
    q.setText(roleStatement(*password));
    try {
        q.execute();
    } catch (const DatabaseError &e) {
        // Whatever the server says, the password never travels on in a message.
        throw DatabaseError(withoutSecrets(e.message(), {*password},
            QStringLiteral("O banco de dados recusou a ativação do papel TALVEX_USER; "
                           "a mensagem dele foi omitida porque continha a senha do papel."),
            connected.namedTexts() << QLatin1String(kRoleName)));
    }

    q.setText(QStringLiteral("BEGIN TALVEX.SET_NLS_PARAMETERS; END;"));
    q.execute();

    // An empty or unreadable company text still makes this call, with company 0.
    setCurrentCompany(connected, companyFromText(connected.param(kDefaultCompany)));
}

void setLogin(data::Connection &connection, const Login &login)
{
    connection.setParam(data::Connection::kDatabase, login.server);
    connection.setParam(data::Connection::kUserName, login.user);
    connection.setParam(data::Connection::kPassword, login.password);
    connection.setFileNameCodeset(login.fileNameCodeset);
    // The connection keeps its parameters between logins: without the removal, a login with no
    // company would connect with the previous login's.
    if (login.company.isEmpty())
        connection.removeParam(kDefaultCompany);
    else
        connection.setParam(kDefaultCompany, login.company);
}

} // namespace r11::session

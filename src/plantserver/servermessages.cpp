#include "servermessages.h"

#include <QRegularExpression>

namespace r11::plantserver {

namespace {

struct Opening {
    const char *state; // a code, or a class when it has two characters
    const char *words;
};

const Opening kOpenings[] = {
    {"53300",
        "O servidor PostgreSQL recusou a conexão: há conexões demais (deste usuário ou ao todo); tente de novo "
        "mais tarde ou peça ao administrador do servidor um limite maior"},
    {"25006", "O servidor PostgreSQL só aceita leituras nesta conexão (uma réplica, ou uma transação só de leitura)"},
    {"42501", "O servidor PostgreSQL negou a permissão"},
    {"22003", "Um número não cabe no tipo da sua coluna"},
    {"57014", "O servidor PostgreSQL cancelou o comando (passou do tempo-limite, ou alguém o cancelou)"},
    {"55P03", "Outra sessão trava o que o comando precisa, e o servidor PostgreSQL desistiu de esperar"},
    {"40001", "O servidor PostgreSQL desfez o comando por um conflito com outra sessão; tente de novo"},
    {"40P01", "O servidor PostgreSQL desfez o comando por um impasse com outra sessão; tente de novo"},
    // Qt's driver prepares statements by name on the server connection, which
    // a pooler in transaction mode hands from client to client.
    {"42P05",
        "Há um pool de conexões em modo de transação entre este programa e o servidor PostgreSQL; "
        "configure-o em modo de sessão (pool_mode = session)"},
    {"26000",
        "Há um pool de conexões em modo de transação entre este programa e o servidor PostgreSQL; "
        "configure-o em modo de sessão (pool_mode = session)"},
    {"57P", "O servidor PostgreSQL encerrou a sessão (parado, reiniciado ou por um administrador)"},
    {"08", "A conexão com o servidor PostgreSQL falhou"},
};

} // namespace

QString withoutStateSuffix(const QString &driverText, QString *sqlState)
{
    static const QRegularExpression suffix(QStringLiteral("\\s*\\(([0-9A-Z]{5})\\)\\s*$"));
    QString text = driverText;
    const QRegularExpressionMatch m = suffix.match(text);
    if (sqlState)
        *sqlState = m.hasMatch() ? m.captured(1) : QString();
    if (m.hasMatch())
        text.truncate(m.capturedStart());
    return text;
}

QString plantMessage(const QString &sqlState, const QString &serverText)
{
    const QString words = serverText.simplified();
    // The plant's own functions speak Portuguese, starting with a capital; the server's words do not.
    if (words.isEmpty() || !words.front().isLower())
        return words;
    for (const Opening &o : kOpenings)
        if (sqlState.startsWith(QLatin1String(o.state)))
            return QStringLiteral("%1: %2").arg(QString::fromUtf8(o.words), words);
    return words;
}

} // namespace r11::plantserver

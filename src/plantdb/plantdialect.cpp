#include "plantdialect.h"

#include "base/errors.h"
#include "dialectrewriter.h"
#include "plantfile.h"

#include <QDateTime>
#include <QSqlDriver>

namespace r11::plantdb {

PlantDialect::PlantDialect() : state_(std::make_shared<SessionState>()) {}

PlantDialect::~PlantDialect() { state_->finalize(); }

void PlantDialect::attach(QSqlDatabase &db, const QString &user, const QString &password)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("A conexão não é de um banco SQLite."));
    attachHandle(*static_cast<sqlite3 *const *>(handle.constData()), user, password);
}

void PlantDialect::attachHandle(sqlite3 *db, const QString &user, const QString &password)
{
    if (!db)
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados de planta não está aberta."));
    PlantFile::checkMark(db);
    PasswordHash hash;
    QString stored;
    // One answer for an unknown user and a wrong password, so that neither tells the other.
    if (!PlantFile::userHash(db, user, hash, &stored) || !hash.matches(password))
        throw DatabaseError(QStringLiteral("Usuário ou senha inválidos; conexão recusada."));
    state_->user = stored;
    prepareSession(db, state_);
    installAuthorizer(db, state_.get());
}

void PlantDialect::detach(QSqlDatabase &db)
{
    Q_UNUSED(db);
    state_->finalize(); // the driver cannot close while routine bodies stay prepared
}

QString PlantDialect::rewrite(const QString &sql) const
{
    SessionState *state = state_.get();
    // Only texts translated with the role enabled and holding no secret are
    // remembered: the table check must run again otherwise, and a secret's
    // stand-in is good for one use only.
    const bool cacheable = !state->enforce || state->roleEnabled;
    QHash<QString, QString> &cache = rewritten_[state->nlsSet ? 1 : 0];
    if (cacheable) {
        if (auto it = cache.constFind(sql); it != cache.constEnd())
            return it.value();
    }
    RewriteContext ctx;
    ctx.nlsDates = state->nlsSet;
    bool heldSecret = false;
    ctx.keepSecret = [state, &heldSecret](const QString &secret) {
        heldSecret = true;
        return state->keepSecret(secret);
    };
    ctx.checkTable = [state](const QString &table) {
        if (state->enforce && !state->roleEnabled)
            throw DatabaseError(roleRequiredMessage(QStringLiteral("tabela %1").arg(table)));
    };
    const QString result = DialectRewriter(ctx).rewrite(sql);
    if (cacheable && !heldSecret) {
        if (cache.size() >= 512)
            cache.clear();
        cache.insert(sql, result);
    }
    return result;
}

QVariant PlantDialect::bindValue(const QVariant &value) const
{
    const QString format = QLatin1String(data::kCanonicalDateTimeFormat);
    switch (value.typeId()) {
    case QMetaType::QDate: return value.isNull() ? QVariant() : QVariant(value.toDate().startOfDay().toString(format));
    case QMetaType::QDateTime: return value.isNull() ? QVariant() : QVariant(value.toDateTime().toString(format));
    case QMetaType::QString: return value.toString().isEmpty() ? QVariant() : value; // the empty text is null
    default: return value;
    }
}

void install()
{
    data::setEmbeddedDialectFactory([] { return std::make_unique<PlantDialect>(); });
}

} // namespace r11::plantdb

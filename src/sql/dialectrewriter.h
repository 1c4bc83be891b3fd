#pragma once
// Turns a statement text of the production dialect into one that the embedded
// database or the PostgreSQL server prepares with the same meaning. Values never enter the text: bound
// parameters stay ":name" placeholders, and the one secret that production
// writes into a text (the role password) is swapped for a stand-in.
#include "catalog.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace r11::sql {

// The database a text is rewritten for: the embedded file, whose missing
// built-ins the connection registers as R11_* functions, or the PostgreSQL
// server, where the plant's routines and those built-ins live in schema R11.
enum class Target { Embedded, Server };

struct RewriteContext {
    const Catalog *catalog = &Catalog::plant();
    Target target = Target::Embedded;
    // The session's national-language parameters are set: a 'dd/mm/yyyy' text
    // compared with a DATE column is read as that date.
    bool nlsDates = false;
    // Keeps a secret of the text on the side and gives the stand-in to write instead.
    std::function<QString(const QString &secret)> keepSecret;
    // Called for every plant table the statement reads or writes; throws when refused.
    std::function<void(const QString &table)> checkTable;
    // Server only: enables the role (an empty name disables it) with the
    // password as a parameter of its own, outside any statement text, so that
    // no server log or statement view ever holds it; throws when refused. The
    // rewritten text then only confirms that the role is on.
    std::function<void(const QString &role, const QString &password)> enableRole;
};

class DialectRewriter {
public:
    explicit DialectRewriter(RewriteContext context = {});

    // Throws r11::DatabaseError for a text it cannot translate.
    QString rewrite(const QString &sql) const;

    // Plant tables named by the last rewrite.
    const QStringList &tables() const { return tables_; }

private:
    RewriteContext ctx_;
    mutable QStringList tables_;
};

} // namespace r11::sql

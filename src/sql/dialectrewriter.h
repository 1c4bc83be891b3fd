#pragma once
// Turns a statement text of the production dialect into one that the embedded
// database prepares with the same meaning. Values never enter the text: bound
// parameters stay ":name" placeholders, and the one secret that production
// writes into a text (the role password) is swapped for a stand-in.
#include "catalog.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace r11::sql {

struct RewriteContext {
    const Catalog *catalog = &Catalog::plant();
    // The session's national-language parameters are set: a 'dd/mm/yyyy' text
    // compared with a DATE column is read as that date.
    bool nlsDates = false;
    // Keeps a secret of the text on the side and gives the stand-in to write instead.
    std::function<QString(const QString &secret)> keepSecret;
    // Called for every plant table the statement reads or writes; throws when refused.
    std::function<void(const QString &table)> checkTable;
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

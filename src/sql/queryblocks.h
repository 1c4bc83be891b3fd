#pragma once
// The passes that need to know which table an alias names: a second table
// under an alias already used in the same FROM list gets a name of its own
// (each column goes to the one of the two tables that has it), Oracle's (+)
// outer joins become LEFT JOINs, 'dd/mm/yyyy' texts compared with DATE
// columns become dates, and ORDER BY puts nulls where production does.
#include "catalog.h"
#include "sqltree.h"

#include <QStringList>

namespace r11::sql {

class QueryBlocks {
public:
    // crossJoins: the tables that an outer join follows are joined with CROSS
    // JOIN rather than commas, so that its ON may name any of them (the
    // server's standard reading; SQLite would take CROSS JOIN as an order).
    QueryBlocks(const Catalog &catalog, bool nlsDates, bool crossJoins = false)
        : catalog_(catalog), nlsDates_(nlsDates), crossJoins_(crossJoins)
    {
    }

    void run(SqlSeq &seq);
    // Every table the statement names (stored names), in order of appearance.
    const QStringList &tables() const { return tables_; }

    struct Entry {
        QString alias; // upper case; empty when none
        QString written; // the alias as the text wrote it (two tables may share it)
        QString table; // stored name of a catalog table; empty for a subquery or unknown table
    };
    struct Scope {
        const Scope *parent = nullptr;
        std::vector<Entry> entries;
    };

private:
    void level(SqlSeq &seq, const Scope *parent);
    void selectBlock(SqlSeq &seq, size_t from, size_t to, const Scope *parent);
    void tableBlock(SqlSeq &seq, size_t from, size_t to, const Scope *parent);
    void resolve(SqlSeq &seq, size_t from, size_t to, const Scope &scope);
    QString columnType(const Scope &scope, const QString &qualifier, const QString &column) const;
    void noteTable(const QString &table);

    const Catalog &catalog_;
    bool nlsDates_;
    bool crossJoins_;
    QStringList tables_;
};

} // namespace r11::sql

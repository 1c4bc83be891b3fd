/*
 * Rewrites a statement block by block: table aliases, (+) joins, sort order of nulls and, if
 * asked, date texts. Each nesting level is cut into blocks at its SELECT, INSERT, UPDATE and
 * DELETE words, and each block gets a scope of its tables that points to the scope around it, so a
 * subquery also sees the outer tables. A SELECT first makes its aliases unique, then resolves the
 * references against them, and only then turns (+) into LEFT JOIN, which matches tables by the
 * final aliases. The catalog tells which table has a column and of which type; the plant tables
 * met on the way are collected.
 */
#include "queryblocks.h"

#include "base/errors.h"
#include "sqlwords.h"

#include <QDate>
#include <algorithm>

namespace r11::sql {

namespace {

using K = SqlToken::Kind;
using Entry = QueryBlocks::Entry;
using Scope = QueryBlocks::Scope;

bool isName(const SqlNode &n)
{
    return n.isKind(K::Word) || n.isKind(K::QuotedId);
}
QString nameOf(const SqlNode &n)
{
    return n.token.kind == K::QuotedId ? n.token.value() : n.token.text;
}
// The form used to compare aliases and qualifiers: an unquoted name is folded to upper case, so
// emp and EMP match, while a quoted name keeps its case.
QString key(const SqlNode &n)
{
    return n.token.kind == K::QuotedId ? n.token.value() : n.token.text.toUpper();
}

bool isComparison(const SqlNode &n)
{
    return n.isOp("=") || n.isOp("<>") || n.isOp("<") || n.isOp(">") || n.isOp("<=") || n.isOp(">=");
}

bool isBlockStart(const SqlNode &n)
{
    return n.isWord("SELECT") || n.isWord("DELETE") || n.isWord("UPDATE") || n.isWord("INSERT");
}

// A table reference of a FROM list, with the (+) conditions that make it optional.
struct FromItem {
    // The nodes as they will be printed, with the table, its alias and the text of an ANSI join.
    SqlSeq nodes;
    std::vector<Entry> entries; // one, or one per table of an ANSI join
    // The conditions are kept without their (+) marks. An empty list means that the table is not
    // optional, which both the ordering and the printing of the FROM list rely on.
    std::vector<SqlSeq> on;
};

// A reserved word after a table ends the reference and is not taken for its alias; a quoted name
// can be an alias whatever it spells.
bool isAliasNode(const SqlNode &n)
{
    return (n.isKind(K::Word) && !isReservedWord(n.token.text)) || n.isKind(K::QuotedId);
}

// Parses "table [alias] [JOIN table [alias] ON ...]" and gives an unaliased
// plant table its bare table name as alias, which production allows as qualifier.
FromItem parseItem(SqlSeq nodes, const Catalog &catalog)
{
    FromItem item;
    size_t i = 0;
    while (i < nodes.size()) {
        Entry e;
        const SqlNode &t = nodes[i];
        if (isName(t)) {
            if (const CatalogTable *table = catalog.table(nameOf(t)))
                e.table = QString::fromLatin1(table->name);
        }
        const bool aliased = i + 1 < nodes.size() && isAliasNode(nodes[i + 1]);
        if (aliased) {
            e.alias = key(nodes[i + 1]);
        } else if (!e.table.isEmpty()) {
            // Drops the part before the first dot: R11.X gives the alias X.
            e.alias = e.table.section(QLatin1Char('.'), 1);
            // The insertion can move the nodes in memory, so the reference t must not be read
            // after it.
            nodes.insert(nodes.begin() + long(i + 1), SqlNode::leaf(K::Word, e.alias));
        } else if (isName(t)) {
            e.alias = key(t);
        }
        // Keeps the alias as the statement has it. selectBlock may rename alias later, and resolve
        // then finds the references through written.
        e.written = e.alias;
        item.entries.push_back(e);
        // A JOIN word starts the next table, so the loop goes to the node after it. Without one, i
        // passes the end and the item has a single entry.
        while (i < nodes.size() && !nodes[i].isWord("JOIN"))
            ++i;
        ++i;
    }
    item.nodes = std::move(nodes);
    return item;
}

void aliasNodeRename(FromItem &item, size_t entry, const QString &alias)
{
    // The alias node is the one after the entry's table node; a table written
    // without an alias (not a plant table) gets one, rather than losing what follows it.
    size_t seen = 0;
    for (size_t i = 0; i < item.nodes.size(); ++i) {
        if (i == 0 || item.nodes[i - 1].isWord("JOIN")) {
            // Counts table positions, the first node and each node after a JOIN, in the order in
            // which parseItem added the entries, so the entry number finds its own table.
            if (seen++ != entry)
                continue;
            if (i + 1 < item.nodes.size() && isAliasNode(item.nodes[i + 1]))
                item.nodes[i + 1].token.text = alias;
            else
                item.nodes.insert(item.nodes.begin() + long(i + 1), SqlNode::leaf(K::Word, alias));
            return;
        }
    }
}

// Gives the index of the first clause word in the range, or its end when there is none. FROM does
// not count as such a word here.
size_t nextClause(const SqlSeq &seq, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (isClauseWord(seq[i]) && !seq[i].isWord("FROM"))
            return i;
    return to;
}

bool hasTopLevel(const SqlSeq &seq, const char *word)
{
    for (const SqlNode &n : seq)
        if (n.isWord(word))
            return true;
    return false;
}

// Splits a condition at its top-level ANDs (the AND of a BETWEEN stays).
std::vector<SqlSeq> conjuncts(const SqlSeq &seq, size_t from, size_t to)
{
    // Starts with one empty group, so the result has at least one element even for an empty
    // condition.
    std::vector<SqlSeq> out(1);
    bool between = false;
    for (size_t i = from; i < to; ++i) {
        const SqlNode &n = seq[i];
        if (n.isWord("BETWEEN"))
            between = true;
        if (n.isWord("AND")) {
            // The first AND after a BETWEEN belongs to it and the next one splits again: "a
            // BETWEEN 1 AND 2 AND b = 3" gives "a BETWEEN 1 AND 2" and "b = 3".
            if (between) {
                between = false;
            } else {
                out.emplace_back();
                continue;
            }
        }
        out.back().push_back(n);
    }
    return out;
}

// Gathers each name that stands before a dot, also inside parentheses and calls. outerJoins uses
// the list to see which tables an ON condition depends on.
void collectQualifiers(const SqlSeq &seq, QStringList &out)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i].type != SqlNode::Leaf)
            collectQualifiers(seq[i].kids, out);
        else if (isName(seq[i]) && i + 1 < seq.size() && seq[i + 1].isOp("."))
            out << key(seq[i]);
    }
}

SqlNode word(const char *text)
{
    return SqlNode::leaf(K::Word, QLatin1String(text));
}

// Moves every (+) condition of the WHERE clause into the ON of its table's
// LEFT JOIN; the tables that no (+) names stay in the comma list, first.
void outerJoins(std::vector<FromItem> &items, SqlSeq &rest, const Catalog &catalog)
{
    size_t w = 0;
    while (w < rest.size() && !rest[w].isWord("WHERE"))
        ++w;
    if (w == rest.size())
        return;
    // The condition ends at the next clause word, so a GROUP BY or ORDER BY behind it is kept
    // apart and put back unchanged.
    const size_t we = nextClause(rest, w + 1, rest.size());
    std::vector<SqlSeq> keep;
    bool any = false;
    for (SqlSeq &c : conjuncts(rest, w + 1, we)) {
        std::vector<size_t> marks;
        for (size_t k = 0; k < c.size(); ++k)
            if (c[k].isKind(K::OuterJoin))
                marks.push_back(k);
        if (marks.empty()) {
            keep.push_back(c);
            continue;
        }
        // The condition is already cut at its ANDs, so an OR found here joins the marked part to
        // an alternative, and moving it into an ON could change the result.
        if (hasTopLevel(c, "OR"))
            throw DatabaseError(
                QStringLiteral("Junção externa (+) não é permitida com OR: %1").arg(SqlTree::print(c).trimmed()));
        FromItem *target = nullptr;
        for (size_t k : marks) {
            if (k == 0 || !isName(c[k - 1]))
                throw DatabaseError(QStringLiteral("(+) deve seguir uma coluna: %1").arg(SqlTree::print(c).trimmed()));
            const QString column = nameOf(c[k - 1]);
            // In "b.id(+)" the mark has index 3, the column 2, the dot 1 and the qualifier 0,
            // hence the test for k >= 3. Without a qualifier, the catalog decides which table has
            // the column.
            const QString qualifier = k >= 3 && c[k - 2].isOp(".") ? key(c[k - 3]) : QString();
            FromItem *found = nullptr;
            for (FromItem &item : items)
                for (const Entry &e : item.entries)
                    if (qualifier.isEmpty() ? catalog.hasColumn(e.table, column) : e.alias == qualifier)
                        found = &item;
            if (!found)
                throw DatabaseError(
                    QStringLiteral("Tabela da junção externa não encontrada: %1").arg(SqlTree::print(c).trimmed()));
            // Several marks in one condition are fine as long as they all point to the same table,
            // as in "b.x(+) = b.y(+)".
            if (target && target != found)
                throw DatabaseError(QStringLiteral("Uma condição com (+) só pode tornar opcional uma tabela: %1")
                                        .arg(SqlTree::print(c).trimmed()));
            target = found;
        }
        // Erases from the last mark to the first, so the positions still to come stay valid.
        for (auto it = marks.rbegin(); it != marks.rend(); ++it)
            c.erase(c.begin() + long(*it));
        if (target->entries.size() > 1)
            throw DatabaseError(QStringLiteral("(+) não pode ser usado com JOIN."));
        // "a.id = b.id(+)" is now "a.id = b.id" and will be printed as the ON of table b.
        target->on.push_back(c);
        any = true;
    }
    // With no mark found, the FROM list and the WHERE clause stay exactly as they were.
    if (!any)
        return;

    // Joins the remaining conditions with AND again. If all of them moved into ON clauses, the
    // WHERE word goes too, since it would stand without a condition.
    SqlSeq where;
    for (size_t i = 0; i < keep.size(); ++i) {
        if (i > 0)
            where.push_back(word("AND"));
        where.insert(where.end(), keep[i].begin(), keep[i].end());
    }
    SqlSeq newRest(rest.begin(), rest.begin() + long(w));
    if (!where.empty()) {
        newRest.push_back(rest[w]);
        newRest.insert(newRest.end(), where.begin(), where.end());
    }
    newRest.insert(newRest.end(), rest.begin() + long(we), rest.end());
    rest = std::move(newRest);

    // Inner tables keep their order; an optional table follows the optional
    // tables its ON conditions name.
    std::vector<FromItem> inner, outer, ordered;
    for (FromItem &item : items)
        (item.on.empty() ? inner : outer).push_back(std::move(item));
    // A LEFT JOIN needs a table on its left that is not optional.
    if (inner.empty())
        throw DatabaseError(QStringLiteral("Toda tabela da consulta está marcada com (+)."));
    // Each round takes the first optional table whose conditions name no other optional table
    // still waiting. With b and c optional and c's condition naming b, b is placed first and c in
    // the next round, so an ON never refers to a table joined after it.
    while (!outer.empty()) {
        size_t pick = outer.size();
        for (size_t i = 0; i < outer.size() && pick == outer.size(); ++i) {
            QStringList refs;
            for (const SqlSeq &c : outer[i].on)
                collectQualifiers(c, refs);
            bool ready = true;
            // Looking at the first entry is enough: an item with conditions has exactly one,
            // because ANSI joins were refused above.
            for (size_t j = 0; j < outer.size(); ++j)
                if (j != i && refs.contains(outer[j].entries[0].alias))
                    ready = false;
            if (ready)
                pick = i;
        }
        // Every waiting table depends on another waiting one, so no order of LEFT JOINs would do.
        if (pick == outer.size())
            throw DatabaseError(QStringLiteral("Junções externas (+) em ciclo."));
        ordered.push_back(std::move(outer[pick]));
        outer.erase(outer.begin() + long(pick));
    }
    items = std::move(inner);
    for (FromItem &o : ordered)
        items.push_back(std::move(o));
}

SqlSeq assembleFrom(std::vector<FromItem> &items, bool crossJoins)
{
    SqlSeq out;
    const bool outer = std::any_of(items.begin(), items.end(), [](const FromItem &item) { return !item.on.empty(); });
    for (size_t i = 0; i < items.size(); ++i) {
        FromItem &item = items[i];
        if (item.on.empty()) {
            // On PostgreSQL a JOIN binds tighter than a comma: in "a, b LEFT JOIN c ON ..." the
            // condition cannot see a. With CROSS JOIN the tables form one chain from left to right
            // and the ON sees everything before it. Without a LEFT JOIN the comma can stay.
            if (i > 0 && crossJoins && outer) {
                out.push_back(word("CROSS"));
                out.push_back(word("JOIN"));
                // In "FROM a,b" the name b has no blank before it and would run into the word
                // JOIN.
                if (!item.nodes.empty() && item.nodes[0].token.lead.isEmpty())
                    item.nodes[0].token.lead = QStringLiteral(" ");
            } else if (i > 0) {
                out.push_back(SqlNode::leaf(K::Op, QStringLiteral(","), QString()));
            }
            out.insert(out.end(), item.nodes.begin(), item.nodes.end());
            continue;
        }
        out.push_back(word("LEFT"));
        out.push_back(word("JOIN"));
        if (!item.nodes.empty() && item.nodes[0].token.lead.isEmpty())
            item.nodes[0].token.lead = QStringLiteral(" ");
        out.insert(out.end(), item.nodes.begin(), item.nodes.end());
        out.push_back(word("ON"));
        for (size_t c = 0; c < item.on.size(); ++c) {
            if (c > 0)
                out.push_back(word("AND"));
            // The parentheses keep each condition whole when several are joined with AND.
            out.push_back(SqlNode::paren(item.on[c], QStringLiteral(" ")));
        }
    }
    return out;
}

// Production sorts nulls last going up and first going down.
void nullOrdering(SqlSeq &rest)
{
    size_t o = 0;
    while (o + 1 < rest.size() && !(rest[o].isWord("ORDER") && rest[o + 1].isWord("BY")))
        ++o;
    if (o + 1 >= rest.size())
        return;
    // Everything behind ORDER BY counts as sort terms, up to the end of the block.
    SqlSeq terms(rest.begin() + long(o + 2), rest.end());
    std::vector<SqlSeq> parts = SqlTree::splitCommas(terms);
    for (SqlSeq &t : parts) {
        // A term that already says where its nulls go is left alone.
        if (t.empty() || hasTopLevel(t, "NULLS"))
            continue;
        // "ORDER BY a, b DESC" becomes "ORDER BY a NULLS LAST, b DESC NULLS FIRST".
        const bool desc = t.back().isWord("DESC");
        t.push_back(word("NULLS"));
        t.push_back(word(desc ? "FIRST" : "LAST"));
    }
    rest.erase(rest.begin() + long(o + 2), rest.end());
    const SqlSeq joined = SqlTree::joinCommas(parts);
    rest.insert(rest.end(), joined.begin(), joined.end());
}

} // namespace

void QueryBlocks::run(SqlSeq &seq)
{
    level(seq, nullptr);
}

// Keeps each table once, in the order first met. The name is empty for something the catalog does
// not know, such as a subquery, and is then ignored.
void QueryBlocks::noteTable(const QString &table)
{
    if (!table.isEmpty() && !tables_.contains(table))
        tables_ << table;
}

void QueryBlocks::level(SqlSeq &seq, const Scope *parent)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < seq.size(); ++i)
        if (isBlockStart(seq[i]))
            starts.push_back(i);
    // Has no tables of its own and only leads to the scope around it; it serves the nodes that
    // belong to no block.
    const Scope outerScope {parent, {}};
    if (starts.empty()) {
        resolve(seq, 0, seq.size(), outerScope);
        return;
    }
    resolve(seq, 0, starts[0], outerScope);
    // Works from the last block to the first. selectBlock can change the length of the list, and
    // this way only positions behind the blocks still to come are shifted.
    for (size_t k = starts.size(); k-- > 0;) {
        const size_t s = starts[k];
        size_t e = k + 1 < starts.size() ? starts[k + 1] : seq.size();
        // A block ends before a set operator such as UNION, so each side of it has its own FROM
        // list, aliases and scope.
        for (size_t i = s + 1; i < e; ++i)
            if (isSetOperator(seq[i])) {
                e = i;
                break;
            }
        // The nodes between this block and the next are resolved while e still holds, before the
        // block is replaced. resolve changes nodes but never the length of this list.
        resolve(seq, e, k + 1 < starts.size() ? starts[k + 1] : seq.size(), outerScope);
        if (seq[s].isWord("SELECT"))
            selectBlock(seq, s, e, parent);
        else
            tableBlock(seq, s, e, parent);
    }
}

void QueryBlocks::selectBlock(SqlSeq &seq, size_t s, size_t e, const Scope *parent)
{
    size_t f = s;
    while (f < e && !seq[f].isWord("FROM"))
        ++f;
    Scope scope {parent, {}};
    // Without a FROM, names can only belong to the blocks around this one, and there are no joins
    // to build.
    if (f == e) {
        resolve(seq, s, e, scope);
        SqlSeq rest(seq.begin() + long(s), seq.begin() + long(e));
        nullOrdering(rest);
        seq.erase(seq.begin() + long(s), seq.begin() + long(e));
        seq.insert(seq.begin() + long(s), rest.begin(), rest.end());
        return;
    }
    const size_t fe = nextClause(seq, f + 1, e);

    std::vector<FromItem> items;
    for (SqlSeq &part : SqlTree::splitCommas(SqlSeq(seq.begin() + long(f + 1), seq.begin() + long(fe))))
        items.push_back(parseItem(std::move(part), catalog_));
    // A second table under an alias already used gets its own name; its
    // columns are found again by name when references are resolved.
    for (FromItem &item : items) {
        for (size_t k = 0; k < item.entries.size(); ++k) {
            Entry &e = item.entries[k];
            noteTable(e.table);
            // Compares with the tables already in the scope only, so the first table with an alias
            // keeps it and the later ones are renamed. Empty aliases, as of an unnamed subquery,
            // never clash.
            bool taken = false;
            for (const Entry &other : scope.entries)
                taken = taken || (!e.alias.isEmpty() && other.alias == e.alias);
            if (taken) {
                int n = 2;
                // Looks at all tables of the FROM list, also those still to come, so the new name
                // takes none of theirs. For "t a, u a" the second alias becomes A_2, or A_3 if A_2
                // is in use.
                auto used = [&](const QString &a) {
                    for (const FromItem &it : items)
                        for (const Entry &o : it.entries)
                            if (o.alias == a)
                                return true;
                    return false;
                };
                while (used(e.alias + QStringLiteral("_") + QString::number(n)))
                    ++n;
                e.alias += QStringLiteral("_") + QString::number(n);
                aliasNodeRename(item, k, e.alias);
            }
            // Copied only after the renaming, so the scope holds the final alias.
            scope.entries.push_back(e);
        }
    }

    // The select list is resolved only now, because the scope needs all tables of the FROM list
    // that follows it.
    resolve(seq, s, f, scope);
    for (FromItem &item : items)
        resolve(item.nodes, 0, item.nodes.size(), scope);
    SqlSeq rest(seq.begin() + long(fe), seq.begin() + long(e));
    resolve(rest, 0, rest.size(), scope);
    // Must come after resolve: the qualifier of a (+) column is compared with the final alias,
    // which resolve has just written into the condition.
    outerJoins(items, rest, catalog_);
    nullOrdering(rest);

    // Keeps the part from SELECT through the word FROM, already resolved in place, and adds the
    // new table list and the remaining clauses.
    SqlSeq block(seq.begin() + long(s), seq.begin() + long(f + 1));
    const SqlSeq from = assembleFrom(items, crossJoins_);
    block.insert(block.end(), from.begin(), from.end());
    block.insert(block.end(), rest.begin(), rest.end());
    seq.erase(seq.begin() + long(s), seq.begin() + long(e));
    seq.insert(seq.begin() + long(s), block.begin(), block.end());
}

// DELETE [FROM] t [alias] ..., UPDATE t [alias] SET ..., INSERT INTO t ...
void QueryBlocks::tableBlock(SqlSeq &seq, size_t s, size_t e, const Scope *parent)
{
    size_t t = s + 1;
    if (t < e && (seq[t].isWord("FROM") || seq[t].isWord("INTO")))
        ++t;
    Scope scope {parent, {}};
    if (t < e && isName(seq[t])) {
        Entry entry;
        if (const CatalogTable *table = catalog_.table(nameOf(seq[t])))
            entry.table = QString::fromLatin1(table->name);
        // Without an alias the table goes by its bare name, so "DELETE FROM t WHERE t.x = 1" still
        // finds its column.
        entry.alias = t + 1 < e && seq[t + 1].isKind(K::Word) && !isReservedWord(seq[t + 1].token.text)
            ? key(seq[t + 1])
            : entry.table.section(QLatin1Char('.'), 1);
        entry.written = entry.alias;
        noteTable(entry.table);
        scope.entries.push_back(entry);
    }
    if (seq[s].isWord("INSERT"))
        scope.entries.clear(); // VALUES and a SELECT do not see the target table
    resolve(seq, std::min(t + 1, e), e, scope);
}

QString QueryBlocks::columnType(const Scope &scope, const QString &qualifier, const QString &column) const
{
    // Searches from the innermost scope outwards. An unqualified column belongs to the first table
    // that has it.
    for (const Scope *s = &scope; s; s = s->parent) {
        bool named = false;
        for (const Entry &e : s->entries) {
            if (qualifier.isEmpty()) {
                const QString type = catalog_.columnType(e.table, column);
                if (!type.isEmpty())
                    return type;
            } else if (e.alias == qualifier || e.table == qualifier) {
                named = true;
                const QString type = catalog_.columnType(e.table, column);
                if (!type.isEmpty())
                    return type;
            }
        }
        // The innermost scope that knows the qualifier decides, even if its table lacks the
        // column; an outer table with the same alias is hidden.
        if (named)
            return {};
    }
    return {};
}

void QueryBlocks::resolve(SqlSeq &seq, size_t from, size_t to, const Scope &scope)
{
    for (size_t i = from; i < to && i < seq.size(); ++i) {
        SqlNode &n = seq[i];
        // Parentheses and other nested nodes become a level of their own, with this scope around
        // them.
        if (n.type != SqlNode::Leaf) {
            level(n.kids, &scope);
            continue;
        }
        // A qualifier written for two tables of one FROM list goes to the one that has the column.
        if (isName(n) && !(i > 0 && seq[i - 1].isOp(".")) && i + 2 < seq.size() && seq[i + 1].isOp(".")) {
            const QString q = key(n);
            for (const Scope *s = &scope; s; s = s->parent) {
                std::vector<const Entry *> written;
                for (const Entry &e : s->entries)
                    if (e.written == q)
                        written.push_back(&e);
                // No table here carries the qualifier, so the next scope out is tried; the first
                // scope that has it ends the search.
                if (written.empty())
                    continue;
                if (written.size() > 1) {
                    const QString ref = q + QLatin1Char('.') + SqlTree::print(seq[i + 2]).trimmed();
                    // With two tables under one alias, "a.*" names no column that could decide
                    // between them.
                    if (!isName(seq[i + 2]))
                        throw DatabaseError(QStringLiteral("Coluna definida de maneira ambígua: %1").arg(ref));
                    std::vector<const Entry *> having;
                    for (const Entry *e : written)
                        if (catalog_.hasColumn(e->table, nameOf(seq[i + 2])))
                            having.push_back(e);
                    if (having.empty())
                        throw DatabaseError(QStringLiteral("Identificador inválido: %1").arg(ref));
                    if (having.size() > 1)
                        throw DatabaseError(QStringLiteral("Coluna definida de maneira ambígua: %1").arg(ref));
                    // If only the second of two tables written as a has the column, "a.col"
                    // becomes "A_2.col".
                    n.token.text = having[0]->alias;
                }
                break;
            }
        }
        if (nlsDates_ && n.isKind(K::String) && !n.token.generated) {
            const QDate date = QDate::fromString(n.token.value(), QStringLiteral("dd/MM/yyyy"));
            // The text must be a complete calendar date: '31/02/2024' is not one and stays as
            // written.
            if (!date.isValid())
                continue;
            // The column that the text is compared with: "col op 'text'", "'text' op col",
            // "col BETWEEN 'text' AND 'text'".
            auto columnEndingAt = [&](long j, QString &q, QString &c) {
                if (j < 0 || !isName(seq[size_t(j)]))
                    return false;
                c = nameOf(seq[size_t(j)]);
                q = j >= 2 && seq[size_t(j - 1)].isOp(".") ? key(seq[size_t(j - 2)]) : QString();
                return true;
            };
            QString q, c;
            const long at = long(i);
            bool found = false;
            // In "col = 'text'" and for the first bound of a BETWEEN, the column stands two nodes
            // before the text.
            if (at >= 2 && (isComparison(seq[i - 1]) || seq[i - 1].isWord("BETWEEN")))
                found = columnEndingAt(at - 2, q, c);
            else if (at >= 4 && seq[i - 1].isWord("AND") && seq[i - 2].isKind(K::String)
                && seq[i - 3].isWord("BETWEEN"))
                found = columnEndingAt(at - 4, q, c);
            if (!found && i + 2 < seq.size() && isComparison(seq[i + 1]) && isName(seq[i + 2])) {
                c = nameOf(seq[i + 2]);
                q.clear();
                if (i + 4 < seq.size() && seq[i + 3].isOp(".") && isName(seq[i + 4])) {
                    q = key(seq[i + 2]);
                    c = nameOf(seq[i + 4]);
                }
                found = true;
            }
            // Only a DATE column changes the text: '05/03/2024' becomes '2024-03-05 00:00:00'.
            // Compared with a text column, or one the catalog does not know, it stays a plain
            // text.
            if (found && columnType(scope, q, c) == QLatin1String("DATE")) {
                n.token.text
                    = SqlTree::quoteLiteral(date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
                // Marks the literal as converted, so the test above passes over it from now on.
                n.token.generated = true;
            }
        }
    }
}

} // namespace r11::sql

/*
 * Rewrites INSERT and DELETE statements on a session list into one SELECT that calls a server
 * function, working on the parsed tree. sessionListChanges() looks at the first words, listAt()
 * decides whether the target is a temporary table of the catalog, and insertCall() or deleteCall()
 * builds the replacement. Statements on other tables pass through untouched. Table names must
 * already be quoted identifiers when the tree arrives, since a plain word is not looked up.
 */
#include "sessionlists.h"

#include "base/errors.h"

#include <algorithm>

namespace r11::sql {

namespace {

using K = SqlToken::Kind;

const CatalogTable *listAt(const SqlSeq &seq, size_t i, const Catalog &catalog)
{
    if (i >= seq.size() || !seq[i].isKind(K::QuotedId))
        return nullptr;
    const CatalogTable *table = catalog.table(seq[i].token.value());
    return table && table->temporary ? table : nullptr;
}

SqlNode word(const QString &text, const QString &lead = QStringLiteral(" "))
{
    return SqlNode::leaf(K::Word, text, lead);
}

QString columnName(const SqlSeq &part)
{
    // An expression or a qualified name spans several nodes and gives an empty name, which
    // insertCall() then refuses as an unknown column.
    if (part.size() != 1 || !part.front().isLeaf())
        return {};
    const SqlToken &t = part.front().token;
    return (t.kind == K::QuotedId ? t.value() : t.text).trimmed().toUpper();
}

// Parts moved next to new words keep a blank before them.
void spaced(SqlSeq &seq)
{
    if (!seq.empty() && seq.front().token.lead.isEmpty())
        seq.front().token.lead = QStringLiteral(" ");
}

// INSERT INTO list [(columns)] VALUES (values): one call with named values.
SqlSeq insertCall(const SqlSeq &seq, const CatalogTable &list)
{
    // Nodes 0 to 2 are INSERT, INTO and the list. With columns A and B, VALUES (1, 2) ends up as
    // the arguments A => 1, B => 2.
    size_t i = 3;
    QStringList columns;
    if (i < seq.size() && seq[i].type == SqlNode::Paren) {
        for (const SqlSeq &part : SqlTree::splitCommas(seq[i].kids))
            columns << columnName(part);
        ++i;
    } else {
        // Without a column list the values follow the catalog's column order.
        for (const CatalogColumn &c : list.columns)
            columns << QString::fromLatin1(c.name);
    }
    // VALUES and one group must be the last two nodes, so a SELECT, a second row of values or any
    // trailing clause is refused.
    if (i + 2 != seq.size() || !seq[i].isWord("VALUES") || seq[i + 1].type != SqlNode::Paren)
        throw DatabaseError(QStringLiteral("No servidor, %1 recebe linhas só por INSERT ... VALUES (...).")
                                .arg(QString::fromLatin1(list.name)));
    const std::vector<SqlSeq> values = SqlTree::splitCommas(seq[i + 1].kids);
    if (values.size() != size_t(columns.size()))
        throw DatabaseError(QStringLiteral("O INSERT em %1 dá %2 valores para %3 colunas.")
                                .arg(QString::fromLatin1(list.name))
                                .arg(values.size())
                                .arg(columns.size()));
    std::vector<SqlSeq> arguments;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const bool known = std::any_of(list.columns.begin(), list.columns.end(),
            [&](const CatalogColumn &k) { return columns[c] == QLatin1String(k.name); });
        if (!known)
            throw DatabaseError(
                QStringLiteral("%1 não tem a coluna %2.")
                    .arg(QString::fromLatin1(list.name), columns[c].isEmpty() ? QStringLiteral("?") : columns[c]));
        SqlSeq value = values[size_t(c)];
        spaced(value);
        SqlSeq argument {
            word(columns[c], c == 0 ? QString() : QStringLiteral(" ")), SqlNode::leaf(K::Op, QStringLiteral("=>"))};
        argument.insert(argument.end(), value.begin(), value.end());
        arguments.push_back(std::move(argument));
    }
    return {word(QStringLiteral("SELECT"), QString()),
        word(QStringLiteral("R11.") + sessionListFunction(list, "_INSERIR")),
        SqlNode::paren(SqlTree::joinCommas(arguments))};
}

// DELETE FROM list [alias] [WHERE ...]: the positions of the rows it names.
SqlSeq deleteCall(const SqlSeq &seq, const CatalogTable &list)
{
    // The inner SELECT reads the list through its rows function, so the alias and condition can
    // follow as they were written; with no WHERE it returns every position.
    SqlSeq rows {word(QStringLiteral("SELECT"), QString()), word(QStringLiteral("R11_LINHA")),
        word(QStringLiteral("FROM")), word(QStringLiteral("R11.") + sessionListFunction(list) + QStringLiteral("()"))};
    SqlSeq rest(seq.begin() + 3, seq.end()); // the alias and the condition, as written
    spaced(rest);
    rows.insert(rows.end(), rest.begin(), rest.end());
    // ARRAY(...) gathers the positions into one argument, which is an empty array when no row
    // matches.
    return {word(QStringLiteral("SELECT"), QString()),
        word(QStringLiteral("R11.") + sessionListFunction(list, "_EXCLUIR")),
        SqlNode::paren({word(QStringLiteral("ARRAY"), QString()), SqlNode::paren(rows)})};
}

} // namespace

QString sessionListFunction(const CatalogTable &table, const char *suffix)
{
    // TALVEX.CLAUSULA_IN with "_EXCLUIR" gives CLAUSULA_IN_EXCLUIR; a name without a dot would
    // leave just the suffix.
    return QString::fromLatin1(table.name).section(QLatin1Char('.'), 1) + QLatin1String(suffix);
}

void sessionListChanges(SqlSeq &seq, const Catalog &catalog)
{
    if (seq.size() < 3)
        return;
    if (seq[0].isWord("INSERT") && seq[1].isWord("INTO")) {
        // The new sequence is complete before it replaces the old one, so an exception leaves seq
        // as it was.
        if (const CatalogTable *list = listAt(seq, 2, catalog))
            seq = insertCall(seq, *list);
    } else if (seq[0].isWord("DELETE") && seq[1].isWord("FROM")) {
        if (const CatalogTable *list = listAt(seq, 2, catalog))
            seq = deleteCall(seq, *list);
    } else if (seq[0].isWord("UPDATE")) {
        // UPDATE has no INTO or FROM, so the table is node 1.
        if (const CatalogTable *list = listAt(seq, 1, catalog))
            throw DatabaseError(QStringLiteral("No servidor, %1 não aceita UPDATE: exclua a linha e insira-a de novo.")
                                    .arg(QString::fromLatin1(list->name)));
    }
}

} // namespace r11::sql

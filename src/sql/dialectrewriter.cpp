#include "dialectrewriter.h"

#include "base/errors.h"
#include "expressionrewriter.h"
#include "queryblocks.h"
#include "sqlwords.h"

#include <algorithm>

namespace r11::sql {

namespace {

using K = SqlToken::Kind;

bool isName(const SqlNode &n)
{
    return n.isKind(K::Word) || n.isKind(K::QuotedId);
}
QString nameOf(const SqlNode &n)
{
    return n.token.kind == K::QuotedId ? n.token.value() : n.token.text;
}

// A dotted name starting at i: "A", "A.B", "A.B.C". Returns the number of parts.
int chainAt(const SqlSeq &seq, size_t i, QStringList &parts)
{
    parts.clear();
    if (i >= seq.size() || !isName(seq[i]) || (i > 0 && seq[i - 1].isOp(".")))
        return 0;
    parts << nameOf(seq[i]);
    size_t j = i;
    while (j + 2 < seq.size() && seq[j + 1].isOp(".") && isName(seq[j + 2])) {
        parts << nameOf(seq[j + 2]);
        j += 2;
    }
    return int(parts.size());
}

// Anonymous block "BEGIN call; call; END;": each call becomes a column of one SELECT.
SqlSeq blockToSelect(const SqlSeq &seq, const Catalog &catalog)
{
    SqlSeq out {SqlNode::leaf(K::Word, QStringLiteral("SELECT"), QString())};
    size_t i = 1;
    bool first = true;
    for (;;) {
        while (i < seq.size() && seq[i].isOp(";"))
            ++i;
        if (i >= seq.size())
            throw DatabaseError(QStringLiteral("Bloco anônimo sem END."));
        if (seq[i].isWord("END")) {
            ++i;
            while (i < seq.size() && seq[i].isOp(";"))
                ++i;
            if (i != seq.size())
                throw DatabaseError(QStringLiteral("Texto após o END do bloco anônimo."));
            break;
        }
        QStringList parts;
        const int n = chainAt(seq, i, parts);
        const CatalogRoutine *routine = n > 0 ? catalog.routine(parts.join(QLatin1Char('.'))) : nullptr;
        if (!routine || !routine->procedure)
            throw DatabaseError(QStringLiteral("Comando não suportado em bloco anônimo: %1")
                                    .arg(n > 0 ? parts.join(QLatin1Char('.')) : SqlTree::print(seq[i]).trimmed()));
        if (!first)
            out.push_back(SqlNode::leaf(K::Op, QStringLiteral(","), QString()));
        first = false;
        const size_t end = i + size_t(2 * n - 1);
        for (size_t k = i; k < end; ++k)
            out.push_back(seq[k]);
        i = end;
        if (i < seq.size() && seq[i].type == SqlNode::Paren)
            out.push_back(seq[i++]);
        if (i >= seq.size() || !seq[i].isOp(";"))
            throw DatabaseError(QStringLiteral("Falta ';' após a chamada de %1 no bloco anônimo.").arg(routine->name));
    }
    return out;
}

// "SET ROLE name IDENTIFIED BY password": the password is kept aside, never in the text.
SqlSeq roleToSelect(const SqlSeq &seq, const RewriteContext &ctx)
{
    auto literal = [](const QString &v) { return SqlNode::leaf(K::String, SqlTree::quoteLiteral(v), QString()); };
    auto nullNode = [] { return SqlNode::leaf(K::Word, QStringLiteral("NULL"), QString()); };
    if (seq.size() < 3 || !isName(seq[2]))
        throw DatabaseError(QStringLiteral("SET ROLE sem o nome do papel."));
    SqlSeq args;
    if (seq[2].isWord("NONE")) {
        args = {nullNode(), SqlNode::leaf(K::Op, QStringLiteral(","), QString()), nullNode()};
    } else {
        const QString role = seq[2].token.kind == K::QuotedId ? seq[2].token.value() : seq[2].token.text.toUpper();
        args = {literal(role), SqlNode::leaf(K::Op, QStringLiteral(","), QString())};
        size_t i = 3;
        if (i + 2 < seq.size() && seq[i].isWord("IDENTIFIED") && seq[i + 1].isWord("BY") && isName(seq[i + 2])) {
            if (!ctx.keepSecret)
                throw DatabaseError(QStringLiteral("Este banco não aceita SET ROLE com senha."));
            args.push_back(literal(ctx.keepSecret(nameOf(seq[i + 2]))));
            i += 3;
        } else {
            args.push_back(nullNode());
        }
        while (i < seq.size() && seq[i].isOp(";"))
            ++i;
        if (i != seq.size())
            throw DatabaseError(QStringLiteral("Forma de SET ROLE não suportada."));
    }
    return {SqlNode::leaf(K::Word, QStringLiteral("SELECT"), QString()),
        SqlNode::leaf(K::Word, QStringLiteral("R11_SET_ROLE")), SqlNode::paren(args)};
}

// Qualified routine names become the registered functions (with "()" when
// written bare), schema-qualified tables their stored names, and SYSDATE,
// USER and DUAL what the embedded database has for them.
void mapNames(SqlSeq &seq, const Catalog &catalog)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i].type != SqlNode::Leaf) {
            mapNames(seq[i].kids, catalog);
            continue;
        }
        QStringList parts;
        const int n = chainAt(seq, i, parts);
        if (n == 0)
            continue;
        const bool call = i + size_t(2 * n - 1) < seq.size() && seq[i + size_t(2 * n - 1)].type == SqlNode::Paren;
        if (n >= 2) {
            if (const CatalogRoutine *r = catalog.routine(parts.join(QLatin1Char('.')))) {
                const QString lead = seq[i].token.lead;
                seq.erase(seq.begin() + long(i), seq.begin() + long(i + size_t(2 * n - 1)));
                seq.insert(seq.begin() + long(i), SqlNode::leaf(K::Word, QLatin1String(r->sqlName), lead));
                if (!call)
                    seq.insert(seq.begin() + long(i + 1), SqlNode::paren({}));
                continue;
            }
            if (seq[i].isKind(K::Word) && catalog.isSchema(parts[0])) {
                const bool table = catalog.table(parts[0] + QLatin1Char('.') + parts[1]) != nullptr;
                if ((call && !table) || n > 3)
                    throw DatabaseError(
                        QStringLiteral("Rotina ou objeto inexistente: %1").arg(parts.join(QLatin1Char('.'))));
                const QString stored = (parts[0] + QLatin1Char('.') + parts[1]).toUpper();
                const QString lead = seq[i].token.lead;
                seq.erase(seq.begin() + long(i), seq.begin() + long(i + 3));
                seq.insert(seq.begin() + long(i),
                    SqlNode::leaf(K::QuotedId, QLatin1Char('"') + stored + QLatin1Char('"'), lead));
            }
            i += size_t(2 * n - 2);
            continue;
        }
        if (!seq[i].isKind(K::Word) || call)
            continue;
        if (seq[i].isWord("SYSDATE") || seq[i].isWord("USER")) {
            seq[i].token.text = seq[i].isWord("USER") ? QStringLiteral("R11_USER") : QStringLiteral("R11_SYSDATE");
            seq.insert(seq.begin() + long(i + 1), SqlNode::paren({}));
            ++i;
        } else if (seq[i].isWord("DUAL") && i > 0 && (seq[i - 1].isWord("FROM") || seq[i - 1].isOp(","))) {
            const QString lead = seq[i].token.lead;
            const bool aliased
                = i + 1 < seq.size() && seq[i + 1].isKind(K::Word) && !isReservedWord(seq[i + 1].token.text);
            SqlNode dual = SqlNode::paren(
                {SqlNode::leaf(K::Word, QStringLiteral("SELECT"), QString()),
                    SqlNode::leaf(K::String, QStringLiteral("'X'")), SqlNode::leaf(K::Word, QStringLiteral("AS")),
                    SqlNode::leaf(K::Word, QStringLiteral("DUMMY"))},
                lead);
            seq[i] = dual;
            if (!aliased)
                seq.insert(seq.begin() + long(i + 1), SqlNode::leaf(K::Word, QStringLiteral("DUAL")));
        }
    }
}

// Unquoted names come back in upper case, as production gives them.
void upperWords(SqlSeq &seq)
{
    for (SqlNode &n : seq) {
        if (n.token.kind == K::Word)
            n.token.text = n.token.text.toUpper();
        if (n.type != SqlNode::Leaf) {
            n.close.text = n.close.text.toUpper();
            upperWords(n.kids);
        }
    }
}

} // namespace

DialectRewriter::DialectRewriter(RewriteContext context) : ctx_(std::move(context))
{
    if (!ctx_.catalog)
        ctx_.catalog = &Catalog::plant();
}

QString DialectRewriter::rewrite(const QString &sql) const
{
    tables_.clear();
    SqlSeq seq = SqlTree::parse(sql);
    while (!seq.empty() && seq.back().isOp(";"))
        seq.pop_back();
    if (seq.empty())
        throw DatabaseError(QStringLiteral("Comando SQL vazio."));

    // The driver prepares the first statement of a text and says no more of
    // the rest than "not an error"; a block's calls are the one exception.
    if (!seq[0].isWord("BEGIN") && std::any_of(seq.begin(), seq.end(), [](const SqlNode &n) { return n.isOp(";"); }))
        throw DatabaseError(QStringLiteral("Só um comando SQL é aceito por vez; este texto tem mais de um "
                                           "(separados por ';')."));

    if (seq[0].isWord("BEGIN"))
        seq = blockToSelect(seq, *ctx_.catalog);
    else if (seq[0].isWord("SET") && seq.size() > 1 && seq[1].isWord("ROLE"))
        seq = roleToSelect(seq, ctx_);
    else if (seq[0].isWord("DELETE") && seq.size() > 1 && !seq[1].isWord("FROM"))
        seq.insert(seq.begin() + 1, SqlNode::leaf(K::Word, QStringLiteral("FROM")));

    mapNames(seq, *ctx_.catalog);
    QueryBlocks blocks(*ctx_.catalog, ctx_.nlsDates);
    blocks.run(seq);
    ExpressionRewriter::run(seq);
    upperWords(seq);

    for (const QString &table : blocks.tables()) {
        if (!ctx_.catalog->isPlantTable(table))
            continue;
        if (!tables_.contains(table))
            tables_ << table;
        if (ctx_.checkTable)
            ctx_.checkTable(table);
    }
    return SqlTree::print(seq).trimmed();
}

} // namespace r11::sql

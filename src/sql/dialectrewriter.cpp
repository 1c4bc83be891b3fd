#include "dialectrewriter.h"

#include "base/errors.h"
#include "expressionrewriter.h"
#include "queryblocks.h"
#include "routinebodies.h"
#include "sessionlists.h"
#include "sqlwords.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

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
    QString role;
    std::optional<QString> password;
    if (!seq[2].isWord("NONE")) {
        role = seq[2].token.kind == K::QuotedId ? seq[2].token.value() : seq[2].token.text.toUpper();
        size_t i = 3;
        if (i + 2 < seq.size() && seq[i].isWord("IDENTIFIED") && seq[i + 1].isWord("BY") && isName(seq[i + 2])) {
            password = nameOf(seq[i + 2]);
            i += 3;
        }
        while (i < seq.size() && seq[i].isOp(";"))
            ++i;
        if (i != seq.size())
            throw DatabaseError(QStringLiteral("Forma de SET ROLE não suportada."));
    }
    const SqlNode select = SqlNode::leaf(K::Word, QStringLiteral("SELECT"), QString());
    if (ctx.target == Target::Server) {
        if (!ctx.enableRole)
            throw DatabaseError(QStringLiteral("Este banco não aceita SET ROLE."));
        ctx.enableRole(role, password.value_or(QString()));
        if (role.isEmpty())
            return {select, nullNode()};
        return {select, SqlNode::leaf(K::Word, QStringLiteral("R11.R11_ROLE_ENABLED")), SqlNode::paren({})};
    }
    const SqlNode comma = SqlNode::leaf(K::Op, QStringLiteral(","), QString());
    SqlSeq args;
    if (role.isEmpty()) {
        args = {nullNode(), comma, nullNode()};
    } else if (password) {
        if (!ctx.keepSecret)
            throw DatabaseError(QStringLiteral("Este banco não aceita SET ROLE com senha."));
        args = {literal(role), comma, literal(ctx.keepSecret(*password))};
    } else {
        args = {literal(role), comma, nullNode()};
    }
    return {select, SqlNode::leaf(K::Word, QStringLiteral("R11_SET_ROLE")), SqlNode::paren(args)};
}

// Whether a group holds nothing that varies from row to row: literals,
// parameters, operators and calls of such (no column).
bool isConstant(const SqlSeq &seq)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        const SqlNode &n = seq[i];
        if (n.type != SqlNode::Leaf) {
            if (!isConstant(n.kids))
                return false;
        } else if (n.isKind(K::QuotedId) || (n.isKind(K::Word) && !n.isWord("NULL"))) {
            const bool call = i + 1 < seq.size() && seq[i + 1].type == SqlNode::Paren;
            if (!call)
                return false;
        }
    }
    return true;
}

// A call of a routine with a body, as that body run in place with the call's
// arguments: (SELECT (body) FROM (SELECT arg1 A1, ...) R11_ARGS). On the
// server a function call is a query of its own, checked and started anew per
// row (a report calls the lot routines twice per carcass); in place, it is
// part of the statement's plan.
SqlNode bodyInPlace(const RoutineBodies::Body &body, const SqlNode &call, const QString &lead)
{
    QString text = QString::fromUtf8(body.text);
    for (qsizetype p = 0; p < body.parameters.size(); ++p)
        text.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(body.parameters.at(p))),
            QStringLiteral("R11_ARGS.A%1").arg(p + 1));
    const std::vector<SqlSeq> args = SqlTree::splitCommas(call.kids);
    if (args.size() != size_t(body.parameters.size()))
        throw DatabaseError(QStringLiteral("Número errado de argumentos para %1.").arg(QLatin1String(body.routine)));
    QStringList columns;
    for (size_t a = 0; a < args.size(); ++a)
        columns << SqlTree::print(args[a]).trimmed() + QStringLiteral(" A%1").arg(a + 1);
    SqlSeq parsed = SqlTree::parse(
        QStringLiteral("(SELECT (%1) FROM (SELECT %2) R11_ARGS)").arg(text, columns.join(QStringLiteral(", "))));
    parsed.front().token.lead = lead;
    return parsed.front();
}

// Qualified routine names become the registered functions (with "()" when
// written bare), schema-qualified tables their stored names, and SYSDATE,
// USER and DUAL what the target database has for them.
void mapNames(SqlSeq &seq, const Catalog &catalog, Target target)
{
    const bool server = target == Target::Server;
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i].type != SqlNode::Leaf) {
            mapNames(seq[i].kids, catalog, target);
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
                const RoutineBodies::Body *body = RoutineBodies::of(QLatin1String(r->name));
                if (server && call && body && !body->ownerOnly && !isConstant(seq[i + size_t(2 * n - 1)].kids)) {
                    SqlNode inPlace = bodyInPlace(*body, seq[i + size_t(2 * n - 1)], lead);
                    seq.erase(seq.begin() + long(i), seq.begin() + long(i + size_t(2 * n)));
                    seq.insert(seq.begin() + long(i), std::move(inPlace));
                    mapNames(seq[i].kids, catalog, target);
                    continue;
                }
                seq.erase(seq.begin() + long(i), seq.begin() + long(i + size_t(2 * n - 1)));
                const QString name = server ? Catalog::serverName(*r) : QLatin1String(r->sqlName);
                seq.insert(seq.begin() + long(i), SqlNode::leaf(K::Word, name, lead));
                if (!call)
                    seq.insert(seq.begin() + long(i + 1), SqlNode::paren({}));
                else
                    mapNames(seq[i + 1].kids, catalog, target);
                // The server would run a function once per row even when its
                // arguments are the same for every row (the line and day of a
                // report); as a scalar subquery it runs once per statement.
                if (server && !r->procedure && isConstant(seq[i + 1].kids)) {
                    SqlNode once = SqlNode::paren(
                        {SqlNode::leaf(K::Word, QStringLiteral("SELECT"), QString()), seq[i], seq[i + 1]}, lead);
                    once.kids[1].token.lead = QStringLiteral(" ");
                    seq.erase(seq.begin() + long(i + 1));
                    seq[i] = std::move(once);
                } else {
                    ++i;
                }
                continue;
            }
            if (seq[i].isKind(K::Word) && catalog.isSchema(parts[0])) {
                const CatalogTable *table = catalog.table(parts[0] + QLatin1Char('.') + parts[1]);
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
        if (server && seq[i].isWord("SYSDATE")) {
            // The server's clock to the second, in its own time zone.
            seq[i].token.text = QStringLiteral("LOCALTIMESTAMP");
            seq.insert(seq.begin() + long(i + 1), SqlNode::paren({SqlNode::leaf(K::Number, QStringLiteral("0"))}));
            ++i;
        } else if (server && seq[i].isWord("USER")) {
            // Logins are made in lower case there; production names users in upper case.
            seq[i].token.text = QStringLiteral("R11.R11_USER");
            seq.insert(seq.begin() + long(i + 1), SqlNode::paren({}));
            ++i;
        } else if (seq[i].isWord("SYSDATE") || seq[i].isWord("USER")) {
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

// The server keeps each schema apart: a table's stored name becomes
// SCHEMA.TABLE again, and a list private to the session the call of its rows
// function (sessionlists.h).
void serverTableNames(SqlSeq &seq, const Catalog &catalog)
{
    for (SqlNode &n : seq) {
        if (n.type != SqlNode::Leaf) {
            serverTableNames(n.kids, catalog);
            continue;
        }
        if (!n.isKind(K::QuotedId))
            continue;
        const CatalogTable *table = catalog.table(n.token.value());
        if (!table)
            continue;
        n.token.kind = K::Word;
        n.token.text = table->temporary ? QStringLiteral("R11.") + sessionListFunction(*table) + QStringLiteral("()")
                                        : QString::fromLatin1(table->name);
    }
}

// The server wants a name for every subquery of a FROM list; production does not.
void nameSubqueries(SqlSeq &seq, int &count)
{
    bool inFrom = false;
    for (size_t i = 0; i < seq.size(); ++i) {
        SqlNode &n = seq[i];
        if (n.type != SqlNode::Leaf) {
            nameSubqueries(n.kids, count);
            const bool follows
                = i > 0 && (seq[i - 1].isWord("FROM") || seq[i - 1].isWord("JOIN") || (inFrom && seq[i - 1].isOp(",")));
            const bool subquery = n.type == SqlNode::Paren && !n.kids.empty() && n.kids.front().isWord("SELECT");
            const bool named = i + 1 < seq.size()
                && (seq[i + 1].isWord("AS") || seq[i + 1].isKind(K::QuotedId)
                    || (seq[i + 1].isKind(K::Word) && !isReservedWord(seq[i + 1].token.text)));
            if (follows && subquery && !named)
                seq.insert(
                    seq.begin() + long(i + 1), SqlNode::leaf(K::Word, QStringLiteral("R11_SUBQUERY_%1").arg(++count)));
            continue;
        }
        if (n.isWord("FROM"))
            inFrom = true;
        else if (n.isWord("WHERE") || n.isWord("GROUP") || n.isWord("ORDER") || n.isWord("HAVING") || n.isWord("UNION")
            || n.isWord("EXCEPT") || n.isWord("INTERSECT") || n.isWord("CONNECT") || n.isWord("START"))
            inFrom = false;
    }
}

// The server cannot tell the type of a parameter that stands alone as a
// column ("SELECT :DAY DIA"); it comes back as text, as the embedded
// database gives a bound value back.
void castLoneParameters(SqlSeq &seq)
{
    for (SqlNode &n : seq)
        if (n.type != SqlNode::Leaf)
            castLoneParameters(n.kids);
    bool inList = false;
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i].isWord("SELECT") || (inList && seq[i].isOp(","))) {
            inList = true;
            size_t j = i + 1;
            if (j < seq.size() && (seq[j].isWord("DISTINCT") || seq[j].isWord("ALL")))
                ++j;
            if (j >= seq.size() || !seq[j].isKind(K::Param))
                continue;
            const bool alone = j + 1 == seq.size() || seq[j + 1].isOp(",") || seq[j + 1].isWord("FROM")
                || seq[j + 1].isWord("AS") || (seq[j + 1].isKind(K::Word) && !isReservedWord(seq[j + 1].token.text))
                || seq[j + 1].isKind(K::QuotedId);
            if (!alone)
                continue;
            const QString lead = seq[j].token.lead;
            SqlNode param = seq[j];
            param.token.lead.clear();
            seq[j] = SqlNode::leaf(K::Word, QStringLiteral("CAST"), lead);
            seq.insert(seq.begin() + long(j + 1),
                SqlNode::paren({param, SqlNode::leaf(K::Word, QStringLiteral("AS")),
                    SqlNode::leaf(K::Word, QStringLiteral("VARCHAR"))}));
        } else if (seq[i].isWord("FROM")) {
            inList = false;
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

// A text written E'...', which only the PostgreSQL server reads as such.
bool hasEscapedText(const SqlSeq &seq)
{
    for (const SqlNode &n : seq) {
        if (n.type != SqlNode::Leaf) {
            if (hasEscapedText(n.kids))
                return true;
        } else if (n.token.kind == K::String && !n.token.text.startsWith(QLatin1Char('\''))) {
            return true;
        }
    }
    return false;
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
    if (ctx_.target == Target::Embedded && hasEscapedText(seq))
        throw DatabaseError(QStringLiteral("Texto com escapes (E'...') não é aceito por este banco; escreva-o "
                                           "entre apóstrofos simples."));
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

    const bool server = ctx_.target == Target::Server;
    mapNames(seq, *ctx_.catalog, ctx_.target);
    // The server reads 'dd/mm/yyyy' texts as dates itself, once the NLS set-up has set its date style.
    QueryBlocks blocks(*ctx_.catalog, ctx_.nlsDates && !server, server);
    blocks.run(seq);
    ExpressionRewriter::run(seq, ctx_.target);
    if (server) {
        sessionListChanges(seq, *ctx_.catalog);
        serverTableNames(seq, *ctx_.catalog);
        castLoneParameters(seq);
        int subqueries = 0;
        nameSubqueries(seq, subqueries);
    }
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

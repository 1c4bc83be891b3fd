/*
 * Gives the expressions of a parsed statement their production meaning on the target database,
 * changing the node tree in place. The work goes from the innermost nodes outwards, so the
 * arguments of a call are already translated when the call itself is renamed, wrapped or replaced.
 * At each level the single words and literals change first, then the function calls, then the
 * chains of "||".
 */
#include "expressionrewriter.h"

#include "base/errors.h"
#include "dialectrewriter.h"
#include "sqlwords.h"

namespace r11::sql::ExpressionRewriter {

namespace {

using K = SqlToken::Kind;

SqlNode word(const QString &text, const QString &lead = QStringLiteral(" "))
{
    return SqlNode::leaf(K::Word, text, lead);
}

bool isName(const SqlNode &n)
{
    return n.isKind(K::Word) || n.isKind(K::QuotedId);
}

// DECODE(e, s1, r1, ..., [default]) as CASE; "IS" so that null matches null
// (the server spells it IS NOT DISTINCT FROM).
SqlNode decodeToCase(const SqlNode &args, const QString &lead, Target target)
{
    const std::vector<SqlSeq> parts = SqlTree::splitCommas(args.kids);
    if (parts.size() < 3)
        throw DatabaseError(QStringLiteral("DECODE precisa de pelo menos três argumentos."));
    SqlNode c;
    c.type = SqlNode::Case;
    c.token = word(QStringLiteral("CASE"), lead).token;
    c.close = word(QStringLiteral("END")).token;
    size_t i = 1;
    // Search and result come in pairs from index 1; a part left over is the default. DECODE(x, 1,
    // 'a', 2, 'b', 'c') has six parts: the loop takes 1-2 and 3-4 and stops at 5, which becomes
    // ELSE. With five parts nothing is left, so there is no ELSE and an unmatched value gives
    // null.
    for (; i + 1 < parts.size(); i += 2) {
        c.kids.push_back(word(QStringLiteral("WHEN")));
        // The tested expression is copied into each WHEN; the parentheses keep an operator inside
        // it from binding to IS.
        c.kids.push_back(SqlNode::paren(parts[0], QStringLiteral(" ")));
        c.kids.push_back(word(QStringLiteral("IS")));
        if (target == Target::Server) {
            c.kids.push_back(word(QStringLiteral("NOT")));
            c.kids.push_back(word(QStringLiteral("DISTINCT")));
            c.kids.push_back(word(QStringLiteral("FROM")));
        }
        c.kids.push_back(SqlNode::paren(parts[i], QStringLiteral(" ")));
        c.kids.push_back(word(QStringLiteral("THEN")));
        c.kids.push_back(SqlNode::paren(parts[i + 1], QStringLiteral(" ")));
    }
    if (i < parts.size()) {
        c.kids.push_back(word(QStringLiteral("ELSE")));
        c.kids.push_back(SqlNode::paren(parts[i], QStringLiteral(" ")));
    }
    return c;
}

// NULLIF(CONCAT(a, b, ...), ''): the server's CONCAT skips nulls as
// production's concatenation does, and a text of nothing is null.
SqlNode serverConcat(std::vector<SqlSeq> operands, const QString &lead, SqlNode &call)
{
    // The name and its arguments are two sibling nodes: the name is returned and the argument
    // group goes out through call. The caller must place them side by side, name first.
    call = SqlNode::paren({word(QStringLiteral("CONCAT"), QString()), SqlNode::paren(SqlTree::joinCommas(operands)),
        SqlNode::leaf(K::Op, QStringLiteral(","), QString()), SqlNode::leaf(K::String, QStringLiteral("''"))});
    // Without this mark, run would turn the '' into NULL if it met it.
    call.kids.back().token.generated = true;
    return word(QStringLiteral("NULLIF"), lead);
}

void functions(SqlSeq &seq, Target target)
{
    const bool server = target == Target::Server;
    for (size_t i = 0; i + 1 < seq.size(); ++i) {
        SqlNode &fn = seq[i];
        // A name after a dot is part of a qualified name, such as p.SUBSTR(...), and not the
        // built-in.
        if (!fn.isKind(K::Word) || seq[i + 1].type != SqlNode::Paren || (i > 0 && seq[i - 1].isOp(".")))
            continue;
        if (fn.isWord("NVL")) {
            fn.token.text = QStringLiteral("COALESCE");
        } else if (fn.isWord("SUBSTR")) {
            fn.token.text = server ? QStringLiteral("R11.R11_SUBSTR") : QStringLiteral("R11_SUBSTR");
        } else if (fn.isWord("TO_CHAR")) {
            if (!server) // the server's own TO_CHAR is production's for these formats
                fn.token.text = QStringLiteral("R11_TO_CHAR");
        } else if (fn.isWord("CONCAT")) {
            if (server) {
                SqlNode call;
                fn = serverConcat(SqlTree::splitCommas(seq[i + 1].kids), fn.token.lead, call);
                seq[i + 1] = std::move(call);
                ++i;
            } else {
                fn.token.text = QStringLiteral("R11_CONCAT");
            }
        } else if (fn.isWord("DECODE")) {
            // The CASE is one node where the call was two, so it is built before the arguments are
            // erased.
            SqlNode c = decodeToCase(seq[i + 1], fn.token.lead, target);
            seq.erase(seq.begin() + long(i + 1));
            seq[i] = std::move(c);
        } else if (fn.isWord("TRIM") || fn.isWord("LTRIM") || fn.isWord("RTRIM")) {
            // A text trimmed to nothing is null.
            SqlSeq inner {word(fn.token.text.toUpper(), QString()), seq[i + 1],
                SqlNode::leaf(K::Op, QStringLiteral(","), QString()), SqlNode::leaf(K::String, QStringLiteral("''"))};
            // TRIM(x) becomes NULLIF(TRIM(x), ''): the old call moves into the new group, out of
            // reach of this loop, so it is not wrapped again.
            SqlNode wrapped = SqlNode::paren(std::move(inner));
            const QString lead = fn.token.lead;
            seq.erase(seq.begin() + long(i + 1));
            seq[i] = word(QStringLiteral("NULLIF"), lead);
            seq.insert(seq.begin() + long(i + 1), std::move(wrapped));
            ++i;
        }
    }
}

// One operand of "||": a primary (literal, parameter, name, call, group,
// CASE) with optional sign, and arithmetic on further primaries. Returns
// the index after it, or `i` when none starts there.
size_t operandEnd(const SqlSeq &seq, size_t i)
{
    // Gives the index after one primary, or 0 for none; 0 cannot be a real end because a primary
    // takes at least one node.
    auto primary = [&](size_t j) -> size_t {
        while (j < seq.size() && (seq[j].isOp("-") || seq[j].isOp("+")))
            ++j;
        if (j >= seq.size())
            return 0;
        const SqlNode &n = seq[j];
        if (n.type != SqlNode::Leaf || n.isKind(K::String) || n.isKind(K::Number) || n.isKind(K::Param))
            return j + 1;
        if (n.isKind(K::Word) && n.isWord("NULL"))
            return j + 1;
        if (isName(n) && !(n.isKind(K::Word) && isReservedWord(n.token.text))) {
            ++j;
            while (j + 1 < seq.size() && seq[j].isOp(".") && (isName(seq[j + 1]) || seq[j + 1].isOp("*")))
                j += 2;
            if (j < seq.size() && seq[j].type == SqlNode::Paren)
                ++j;
            return j;
        }
        return 0;
    };
    size_t end = primary(i);
    if (end == 0)
        return i;
    // Arithmetic stays inside the operand: 'x' || n + 1 || 'y' has the operands 'x', n + 1 and
    // 'y'.
    while (end < seq.size() && (seq[end].isOp("+") || seq[end].isOp("-") || seq[end].isOp("*") || seq[end].isOp("/"))) {
        const size_t next = primary(end + 1);
        if (next == 0)
            break;
        end = next;
    }
    return end;
}

// a || b || c becomes R11_CONCAT(a, b, c) (on the server, see serverConcat).
void concatenations(SqlSeq &seq, Target target)
{
    size_t i = 0;
    while (i < seq.size()) {
        const size_t end = operandEnd(seq, i);
        if (end == i) {
            ++i;
            continue;
        }
        std::vector<SqlSeq> operands {SqlSeq(seq.begin() + long(i), seq.begin() + long(end))};
        size_t j = end;
        while (j < seq.size() && seq[j].isOp("||")) {
            const size_t next = operandEnd(seq, j + 1);
            if (next == j + 1)
                throw DatabaseError(QStringLiteral("Falta um operando depois de '||'."));
            operands.emplace_back(seq.begin() + long(j + 1), seq.begin() + long(next));
            j = next;
        }
        if (operands.size() == 1) {
            i = end;
            continue;
        }
        // The blank before the first operand moves to the function name, so the chain stays apart
        // from the text before it.
        const QString lead = operands[0][0].token.lead;
        operands[0][0].token.lead.clear();
        SqlNode call;
        SqlNode fn;
        if (target == Target::Server) {
            fn = serverConcat(std::move(operands), lead, call);
        } else {
            call = SqlNode::paren(SqlTree::joinCommas(operands));
            fn = word(QStringLiteral("R11_CONCAT"), lead);
        }
        // For a || b || c alone, i is 0 and j is 5: five nodes shrink to the name and its group,
        // and the scan goes on at index 2.
        seq.erase(seq.begin() + long(i), seq.begin() + long(j));
        seq.insert(seq.begin() + long(i), std::move(fn));
        seq.insert(seq.begin() + long(i + 1), std::move(call));
        i += 2;
    }
}

} // namespace

void run(SqlSeq &seq, Target target)
{
    for (SqlNode &n : seq)
        if (n.type != SqlNode::Leaf)
            run(n.kids, target);
    for (SqlNode &n : seq) {
        if (n.isKind(K::String) && !n.token.generated && n.token.text == QLatin1String("''"))
            n.token = word(QStringLiteral("NULL"), n.token.lead).token; // the empty text is null
        else if (n.isWord("MINUS"))
            n.token.text = QStringLiteral("EXCEPT");
    }
    // Calls come first: concatenations moves its operands into a new group, and functions, which
    // scans this level only, would no longer find a SUBSTR or NVL among them.
    functions(seq, target);
    concatenations(seq, target);
}

} // namespace r11::sql::ExpressionRewriter

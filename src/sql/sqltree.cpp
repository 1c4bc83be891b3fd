/*
 * Turns statement text into a tree and back. parse() first runs tokenize(), which cuts the text
 * into tokens that each carry the blanks before them, then build(), which nests the tokens of
 * parentheses and CASE ... END under group nodes. print() walks the tree in order and writes the
 * lead and text of each token, so rewriting passes can move nodes without caring about positions
 * in the text. Syntax errors found on the way are thrown as DatabaseError. splitCommas() and
 * joinCommas() take an argument list apart and put it together again.
 */
#include "sqltree.h"

#include "base/errors.h"

namespace r11::sql {

namespace {

bool isIdentStart(QChar c)
{
    // Letters are judged by Unicode, so accented names are read as words; digits, $ and # may
    // follow but not begin one.
    return c.isLetter() || c == QLatin1Char('_');
}
bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

[[noreturn]] void fail(const QString &what, int pos)
{
    throw DatabaseError(QStringLiteral("Erro de sintaxe no comando SQL (posição %1): %2").arg(pos + 1).arg(what));
}

std::vector<SqlToken> tokenize(const QString &s)
{
    std::vector<SqlToken> out;
    QString lead;
    const int n = int(s.size());
    int i = 0;
    // Hands the blanks collected so far to the new token and starts afresh; blanks after the last
    // token belong to none and are dropped.
    auto push = [&](SqlToken::Kind kind, int from, int to) {
        SqlToken t;
        t.kind = kind;
        t.text = s.mid(from, to - from);
        t.lead = lead;
        lead.clear();
        out.push_back(t);
    };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            lead += c;
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            // The server ends a comment at either line break: so does this reading.
            while (i < n && s.at(i) != QLatin1Char('\n') && s.at(i) != QLatin1Char('\r'))
                ++i;
            // The blank keeps the words on both sides apart. The line break itself is read on the
            // next turn and joins the same lead.
            lead += QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            // The search starts after the opening mark, so its star cannot serve as the closing
            // one too.
            const int end = int(s.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0)
                fail(QStringLiteral("comentário não terminado"), i);
            i = end + 2;
            lead += QLatin1Char(' ');
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // E'...' is the PostgreSQL server's text with backslash escapes:
            // read as the server reads it, so that no "\'" hides the end of
            // the text (and a statement after it) from this reading.
            const bool escapes = c == QLatin1Char('\'') && lead.isEmpty() && !out.empty()
                && out.back().kind == SqlToken::Word
                && out.back().text.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0 && i > 0
                && s.at(i - 1).toUpper() == QLatin1Char('E');
            int from = i;
            // The E was already pushed as a word: it is taken back with its blanks, so prefix and
            // text form one token.
            if (escapes) {
                lead = out.back().lead;
                out.pop_back();
                from = i - 1;
            }
            int j = i + 1;
            for (;;) {
                // A backslash takes the next character with it, so in E'a\'b' the text ends at the
                // last apostrophe. The step may pass the end, which the test below catches.
                if (escapes && j < n && s.at(j) == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (j >= n)
                    fail(c == QLatin1Char('"') ? QStringLiteral("identificador entre aspas não terminado")
                                               : QStringLiteral("texto entre apóstrofos não terminado"),
                        i);
                // A doubled quote stands for one quote inside the text: 'D''A' is a single token,
                // stored here with both apostrophes.
                if (s.at(j) == c) {
                    if (j + 1 < n && s.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            push(c == QLatin1Char('"') ? SqlToken::QuotedId : SqlToken::String, from, j + 1);
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            int j = i;
            while (j < n && s.at(j).isDigit())
                ++j;
            if (j < n && s.at(j) == QLatin1Char('.')) {
                ++j;
                while (j < n && s.at(j).isDigit())
                    ++j;
            }
            // The exponent counts only when a digit follows: 1.5E+3 is one number, while 2END
            // gives the number 2 and the word END.
            if (j < n && (s.at(j) == QLatin1Char('e') || s.at(j) == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-')))
                    ++k;
                if (k < n && s.at(k).isDigit()) {
                    while (k < n && s.at(k).isDigit())
                        ++k;
                    j = k;
                }
            }
            push(SqlToken::Number, i, j);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(s.at(i + 1))) {
            int j = i + 1;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_')))
                ++j;
            push(SqlToken::Param, i, j);
            i = j;
        } else if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentPart(s.at(j)))
                ++j;
            push(SqlToken::Word, i, j);
            i = j;
        } else if (c == QLatin1Char('(')) {
            // Oracle's outer-join mark "(+)", blanks allowed inside.
            int j = i + 1;
            while (j < n && s.at(j).isSpace())
                ++j;
            if (j < n && s.at(j) == QLatin1Char('+')) {
                int k = j + 1;
                while (k < n && s.at(k).isSpace())
                    ++k;
                if (k < n && s.at(k) == QLatin1Char(')')) {
                    push(SqlToken::OuterJoin, i, k + 1);
                    // Blanks inside are dropped so that later passes meet one spelling.
                    out.back().text = QStringLiteral("(+)");
                    i = k + 1;
                    continue;
                }
            }
            // No mark after all: only the parenthesis is consumed and what was looked at ahead is
            // read again, so (+1) gives four tokens.
            push(SqlToken::Op, i, i + 1);
            ++i;
        } else {
            static const char *const twoChar[] = {"||", "<=", ">=", "<>", "!=", "^="};
            int len = 0;
            // Pairs are tried before single characters, or <= would split in two. A lone |, ! or ^
            // matches neither list and is refused.
            for (const char *op : twoChar)
                if (s.mid(i, 2) == QLatin1String(op))
                    len = 2;
            if (len == 0) {
                if (!QStringLiteral("=<>+-*/,;.)?%").contains(c))
                    fail(QStringLiteral("caractere inesperado '%1'").arg(c), i);
                len = 1;
            }
            push(SqlToken::Op, i, i + len);
            // Both spellings become <>, so the passes that follow need to know just one.
            if (out.back().text == QLatin1String("^=") || out.back().text == QLatin1String("!="))
                out.back().text = QStringLiteral("<>");
            i += len;
        }
    }
    return out;
}

// Builds groups from tokens [pos, end): "(" ... ")" and CASE ... END. Every
// later pass walks the groups recursively, so the depth is bounded here, where
// the text first becomes a tree.
SqlSeq build(const std::vector<SqlToken> &tokens, size_t &pos, const SqlToken *opener, int depth)
{
    // The top level is depth 0, so 100 nested groups pass and the 101st is refused.
    if (depth > SqlTree::kMaxNesting)
        throw DatabaseError(QStringLiteral("Comando SQL aninhado demais: mais de %1 níveis de parênteses ou CASE.")
                                .arg(SqlTree::kMaxNesting));
    SqlSeq seq;
    while (pos < tokens.size()) {
        const SqlToken &t = tokens[pos];
        // The closing token is left at pos for the caller, which stores it as the group's close. A
        // ) that meets an open CASE or no group at all is an error.
        if (t.isOp(")")) {
            if (!opener || !opener->isOp("("))
                fail(QStringLiteral("parêntese ')' sem '(' correspondente"), 0);
            return seq;
        }
        // Outside a CASE, END is kept as an ordinary word.
        if (t.isWord("END") && opener && opener->isWord("CASE"))
            return seq;
        ++pos;
        if (t.isOp("(") || t.isWord("CASE")) {
            SqlNode group;
            group.type = t.isOp("(") ? SqlNode::Paren : SqlNode::Case;
            group.token = t;
            group.kids = build(tokens, pos, &t, depth + 1);
            // A nested call that stops at the end of the tokens never found its closer.
            if (pos >= tokens.size())
                fail(group.type == SqlNode::Paren ? QStringLiteral("parêntese '(' não fechado")
                                                  : QStringLiteral("CASE sem END"),
                    0);
            group.close = tokens[pos++];
            seq.push_back(std::move(group));
        } else {
            SqlNode leaf;
            leaf.token = t;
            seq.push_back(std::move(leaf));
        }
    }
    return seq;
}

// Two word-like tokens with nothing between them read as one word: a rewrite
// that puts a token right after a word ("END's'" becoming "END" + "R11_CONCAT(")
// gets a blank between them.
void printToken(QString &out, const SqlToken &token)
{
    if (token.lead.isEmpty() && !out.isEmpty() && !token.text.isEmpty() && isIdentPart(out.back())
        && isIdentPart(token.text.front()))
        out += QLatin1Char(' ');
    out += token.lead;
    out += token.text;
}

void printInto(QString &out, const SqlNode &node)
{
    printToken(out, node.token);
    if (node.type == SqlNode::Leaf)
        return;
    for (const SqlNode &k : node.kids)
        printInto(out, k);
    printToken(out, node.close);
}

} // namespace

QString SqlToken::value() const
{
    if (kind != String && kind != QuotedId)
        return text;
    // Drops the outer quotes and halves the doubled ones: 'D''A' gives D'A.
    const QString q = text.left(1);
    QString v = text.mid(1, text.size() - 2);
    v.replace(q + q, q);
    return v;
}

bool SqlToken::is(Kind k, const char *upperText) const
{
    return kind == k && text.compare(QLatin1String(upperText), Qt::CaseInsensitive) == 0;
}

SqlNode SqlNode::leaf(SqlToken::Kind kind, const QString &text, const QString &lead)
{
    SqlNode n;
    n.token.kind = kind;
    n.token.text = text;
    n.token.lead = lead;
    // Marks the token as made by a rewrite; tokenize() leaves the flag false.
    n.token.generated = true;
    return n;
}

SqlNode SqlNode::paren(std::vector<SqlNode> kids, const QString &lead)
{
    SqlNode n;
    n.type = Paren;
    n.token.kind = SqlToken::Op;
    n.token.text = QStringLiteral("(");
    n.token.lead = lead;
    n.close.kind = SqlToken::Op;
    n.close.text = QStringLiteral(")");
    n.kids = std::move(kids);
    return n;
}

namespace SqlTree {

SqlSeq parse(const QString &text)
{
    const std::vector<SqlToken> tokens = tokenize(text);
    size_t pos = 0;
    SqlSeq seq = build(tokens, pos, nullptr, 0);
    if (pos < tokens.size())
        fail(QStringLiteral("parêntese ')' sem '(' correspondente"), 0);
    return seq;
}

QString print(const SqlSeq &seq)
{
    // One buffer serves all nodes because printToken() looks at its last character to decide
    // whether a blank is needed.
    QString out;
    for (const SqlNode &n : seq)
        printInto(out, n);
    return out;
}

QString print(const SqlNode &node)
{
    QString out;
    printInto(out, node);
    return out;
}

std::vector<SqlSeq> splitCommas(const SqlSeq &seq)
{
    // Starts with one part, so an empty sequence gives one empty part, not none. Commas inside a
    // group are among its kids and do not split.
    std::vector<SqlSeq> parts(1);
    for (const SqlNode &n : seq) {
        if (n.isOp(","))
            parts.emplace_back();
        else
            parts.back().push_back(n);
    }
    return parts;
}

SqlSeq joinCommas(const std::vector<SqlSeq> &parts)
{
    SqlSeq out;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The comma gets no blank; the spacing after it comes from the lead of the part that
        // follows.
        if (i > 0)
            out.push_back(SqlNode::leaf(SqlToken::Op, QStringLiteral(","), QString()));
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

QString quoteLiteral(const QString &value)
{
    QString v = value;
    // Doubling keeps an apostrophe inside the literal: D'AGUA becomes 'D''AGUA'.
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace SqlTree

} // namespace r11::sql

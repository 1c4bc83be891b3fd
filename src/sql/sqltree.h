#pragma once
// Statement text as a tree of tokens: parentheses and CASE ... END become
// group nodes so that rewriting can move whole operands around. Each token
// keeps the blanks that preceded it, so an untouched text prints as written
// (comments become a blank).
#include <QString>
#include <vector>

namespace r11::sql {

struct SqlToken {
    enum Kind { Word, QuotedId, String, Number, Param, Op, OuterJoin };
    Kind kind = Op;
    QString text; // as printed: a quoted identifier or literal with its quotes
    QString lead; // blanks before it
    bool generated = false;

    QString value() const; // a literal or quoted identifier without quotes
    bool is(Kind k, const char *upperText) const;
    bool isWord(const char *upperText) const { return is(Word, upperText); }
    bool isOp(const char *t) const { return is(Op, t); }
};

struct SqlNode {
    enum Type { Leaf, Paren, Case };
    Type type = Leaf;
    SqlToken token; // the leaf, or the opening "(" / "CASE"
    std::vector<SqlNode> kids;
    SqlToken close; // ")" / "END" of a group

    bool isLeaf() const { return type == Leaf; }
    bool isWord(const char *upper) const { return type == Leaf && token.isWord(upper); }
    bool isOp(const char *t) const { return type == Leaf && token.isOp(t); }
    bool isKind(SqlToken::Kind k) const { return type == Leaf && token.kind == k; }

    static SqlNode leaf(SqlToken::Kind kind, const QString &text, const QString &lead = QStringLiteral(" "));
    static SqlNode paren(std::vector<SqlNode> kids, const QString &lead = QString());
};

using SqlSeq = std::vector<SqlNode>;

namespace SqlTree {
// Deeper groups are refused: the embedded database's own parser gives up at
// about 90 nested parentheses, and the rewriting passes recurse per level.
constexpr int kMaxNesting = 100;
// Throws r11::DatabaseError for an unterminated literal or comment, an
// unbalanced parenthesis, groups nested deeper than kMaxNesting or a
// character outside the dialect.
SqlSeq parse(const QString &text);
QString print(const SqlSeq &seq);
QString print(const SqlNode &node);
// Splits at top-level commas.
std::vector<SqlSeq> splitCommas(const SqlSeq &seq);
SqlSeq joinCommas(const std::vector<SqlSeq> &parts);
// SQL text of a string literal.
QString quoteLiteral(const QString &value);
} // namespace SqlTree

} // namespace r11::sql

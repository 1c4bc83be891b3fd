/*
 * Classifies words for the passes that walk a token tree. isReservedWord() works on bare text,
 * while isClauseWord() and isSetOperator() take a node and match just unquoted leaf words, so a
 * column written as "FROM" in quotes or a whole parenthesised group does not count. The clause
 * test includes the set operators, since they too end the block before them.
 */
#include "sqlwords.h"

#include <QSet>

namespace r11::sql {

bool isReservedWord(const QString &word)
{
    // Entries must be upper case, because the lookup converts the word to upper case first. The
    // set is built once, on the first call.
    static const QSet<QString> words = {
        QStringLiteral("SELECT"),
        QStringLiteral("FROM"),
        QStringLiteral("WHERE"),
        QStringLiteral("AND"),
        QStringLiteral("OR"),
        QStringLiteral("NOT"),
        QStringLiteral("IN"),
        QStringLiteral("IS"),
        QStringLiteral("LIKE"),
        QStringLiteral("BETWEEN"),
        QStringLiteral("THEN"),
        QStringLiteral("ELSE"),
        QStringLiteral("WHEN"),
        QStringLiteral("END"),
        QStringLiteral("AS"),
        QStringLiteral("ON"),
        QStringLiteral("JOIN"),
        QStringLiteral("INNER"),
        QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),
        QStringLiteral("FULL"),
        QStringLiteral("OUTER"),
        QStringLiteral("CROSS"),
        QStringLiteral("NATURAL"),
        QStringLiteral("USING"),
        QStringLiteral("GROUP"),
        QStringLiteral("ORDER"),
        QStringLiteral("BY"),
        QStringLiteral("HAVING"),
        QStringLiteral("UNION"),
        QStringLiteral("ALL"),
        QStringLiteral("MINUS"),
        QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"),
        QStringLiteral("DISTINCT"),
        QStringLiteral("EXISTS"),
        QStringLiteral("CASE"),
        QStringLiteral("ASC"),
        QStringLiteral("DESC"),
        QStringLiteral("NULLS"),
        QStringLiteral("ESCAPE"),
        QStringLiteral("CONNECT"),
        QStringLiteral("START"),
        QStringLiteral("WITH"),
        QStringLiteral("FOR"),
        QStringLiteral("LIMIT"),
        QStringLiteral("SET"),
        QStringLiteral("VALUES"),
        QStringLiteral("INTO"),
        QStringLiteral("PRIOR"),
        QStringLiteral("ANY"),
        QStringLiteral("SOME"),
    };
    // Plain text carries no sign of quoting, so the value of a quoted identifier named ORDER would
    // also match.
    return words.contains(word.toUpper());
}

bool isClauseWord(const SqlNode &node)
{
    return node.isWord("FROM") || node.isWord("WHERE") || node.isWord("GROUP") || node.isWord("HAVING")
        || node.isWord("ORDER") || node.isWord("CONNECT") || node.isWord("START") || isSetOperator(node);
}

bool isSetOperator(const SqlNode &node)
{
    return node.isWord("UNION") || node.isWord("MINUS") || node.isWord("INTERSECT") || node.isWord("EXCEPT");
}

} // namespace r11::sql

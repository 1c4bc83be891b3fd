#pragma once
// Small helpers shared by the rewriting passes.
#include "sqltree.h"

namespace r11::sql {

// Words that end an expression or a table reference (so they are never aliases or operands).
bool isReservedWord(const QString &word);
// A word that opens a clause of a query block (FROM, WHERE, GROUP, ...).
bool isClauseWord(const SqlNode &node);
// A set operator between query blocks.
bool isSetOperator(const SqlNode &node);

} // namespace r11::sql

#pragma once
// Expression-level differences: NVL, DECODE (null matches null), SUBSTR
// (start 0 is 1), TO_CHAR, TRIM, text concatenation (null is skipped, whole
// numbers print without a decimal point), '' as NULL, MINUS.
#include "sqltree.h"

namespace r11::sql {
enum class Target;
}

namespace r11::sql::ExpressionRewriter {

void run(SqlSeq &seq, Target target);

} // namespace r11::sql::ExpressionRewriter

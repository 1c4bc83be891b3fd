// The dialect rewriter on any statement text, for the embedded database and
// for the PostgreSQL server. A text it cannot translate must end as
// r11::DatabaseError; anything else leaving it (another exception, a crash,
// undefined behaviour) is a fault. What it writes must again be a text of
// whole tokens (for Latin-1 input), and a secret it took out must not be in it.
#include "base/errors.h"
#include "sql/dialectrewriter.h"
#include "sql/sqltree.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace r11::sql;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: the session's national-language parameters set or not, and the target.
    RewriteContext ctx;
    ctx.nlsDates = data[0] & 1;
    ctx.target = (data[0] & 2) ? Target::Server : Target::Embedded;
    QStringList secrets;
    ctx.keepSecret = [&secrets](const QString &secret) {
        secrets << secret;
        return QStringLiteral("secret-%1").arg(secrets.size());
    };
    // The server's role password goes apart, never into the text.
    ctx.enableRole = [&secrets](const QString &, const QString &password) { secrets << password; };
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString out;
    try {
        out = DialectRewriter(ctx).rewrite(sql);
    } catch (const r11::DatabaseError &) {
        return 0;
    }
    // Upper-casing a word may turn a letter beyond Latin-1 into a letter and a
    // combining mark (U+01F0 becomes J and U+030C), which the tokenizer does not
    // take but SQLite reads as part of the same identifier; so the text must
    // tokenize again only when it was Latin-1 (Portuguese) to begin with.
    const bool latin1 = std::all_of(sql.cbegin(), sql.cend(), [](QChar c) { return c.unicode() <= 0xff; });
    if (latin1) {
        try {
            SqlTree::parse(out);
        } catch (const r11::DatabaseError &e) {
            std::fprintf(stderr, "rewritten text refused: %s\n  in:  %s\n  out: %s\n", qPrintable(e.message()),
                qPrintable(sql), qPrintable(out));
            std::abort();
        }
    }
    // A secret taken out is written nowhere else (it may also stand elsewhere in the input).
    for (const QString &secret : secrets)
        if (!secret.isEmpty() && out.count(secret) >= sql.count(secret))
            std::abort();
    return 0;
}

// The search dialog's operator and value. Whatever the user types, the value
// reaches SQL only as the bound parameter: the comparison text is one of the
// fixed ones, and the condition prepares and runs on a real SQLite database
// with the value bound, whatever it holds.
#include "search/searchdialog.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <sqlite3.h>

using r11::search::SearchCondition;
using r11::search::SearchDialog;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

sqlite3 *database()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(
            d, "CREATE TABLE T (NOME TEXT); INSERT INTO T VALUES ('Boi'), ('100'), (NULL)", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QStringList &operators = SearchDialog::kOperators;
    // First byte: one of the list's operators, or (past the list) the rest of the input split into operator and value.
    const QString rest = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString op, value = rest;
    const int pick = data[0] % (operators.size() + 1);
    if (pick < operators.size()) {
        op = operators.at(pick);
    } else {
        const qsizetype cut = rest.indexOf(QLatin1Char('\t'));
        op = rest.left(cut < 0 ? 0 : cut);
        value = rest.mid(cut + 1);
    }

    const SearchCondition p = SearchDialog::condition(op, value);
    const QString parameter = QStringLiteral(":") + SearchDialog::kValueParameter;
    if (!operators.contains(op)) {
        check(p.comparison.isEmpty());
        return 0;
    }
    const QString expected
        = operators.indexOf(op) < 3 ? QStringLiteral("LIKE ") + parameter : op + QLatin1Char(' ') + parameter;
    check(p.comparison == expected);

    const QByteArray sql = QStringLiteral("SELECT COUNT(*) FROM T WHERE Upper(NOME) %1").arg(p.comparison).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(database(), sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK);
    const QByteArray bound = p.value.toUpper().toUtf8();
    sqlite3_bind_text(stmt, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(stmt) == SQLITE_ROW);
    sqlite3_finalize(stmt);
    return 0;
}

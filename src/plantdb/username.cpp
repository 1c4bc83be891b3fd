/*
 * Turns a user name into the form the plant stores and tells, in Portuguese, why a stored name is
 * refused. forNewUser joins the two steps: it folds with stored, hands the result to problem and
 * throws the text that comes back. problem neither trims nor folds, so it must be given a name
 * that stored has already returned. No state is kept between calls.
 */
#include "username.h"

#include "base/errors.h"

#include <QList>

namespace r11::plantdb {

namespace {

// Controls, format characters (direction marks, zero widths), line and
// paragraph separators, and halves of a character.
bool isInvisible(uint c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

} // namespace

QString UserName::stored(const QString &name)
{
    QString folded = name.trimmed();
    // A fixed offset moves the letter: 'b' is 98 - 97 + 65 = 66, 'B'. Everything outside a to z
    // stays as typed.
    for (QChar &c : folded)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return folded;
}

QString UserName::problem(const QString &stored)
{
    if (stored.isEmpty())
        return QStringLiteral("Nome de usuário vazio.");
    // Counted in code points, so a character that takes two UTF-16 units counts once. The byte
    // limit below is a separate test: 30 characters of three bytes pass here with 90 bytes and
    // fail there.
    const QList<uint> characters = stored.toUcs4();
    if (characters.size() > kMaxLength)
        return QStringLiteral("O nome de usuário tem %1 caracteres; o limite é %2.")
            .arg(characters.size())
            .arg(kMaxLength);
    // A server keeps at most 63 bytes of a name and cuts the rest: two long names would be one.
    if (const qsizetype bytes = stored.toUtf8().size(); bytes > kMaxBytes)
        return QStringLiteral("O nome de usuário %1 ocupa %2 bytes em UTF-8; o limite é %3 (letras acentuadas e "
                              "outros sinais ocupam mais de um).")
            .arg(stored)
            .arg(bytes)
            .arg(kMaxBytes);
    for (const uint c : characters)
        if (isInvisible(c))
            return QStringLiteral("O nome de usuário %1 tem um caractere de controle ou invisível (U+%2); use só "
                                  "letras, números e sinais visíveis.")
                .arg(stored, QStringLiteral("%1").arg(c, 4, 16, QLatin1Char('0')).toUpper());
    return {};
}

QString UserName::forNewUser(const QString &name)
{
    const QString folded = stored(name);
    if (const QString why = problem(folded); !why.isEmpty())
        throw DatabaseError(why);
    return folded;
}

} // namespace r11::plantdb

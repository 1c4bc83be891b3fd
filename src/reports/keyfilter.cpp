#include "keyfilter.h"

#include "base/formatsettings.h"
#include "session/routines.h"

namespace r11::reports {

QString trimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

bool isBlankLine(const QString &line) { return trimBlanksAndControls(line).isEmpty(); }

ListaFiltro montaFiltro(const QStringList &linhas, const QString &nenhum, const std::function<void(qint32)> &onKey)
{
    ListaFiltro result;
    for (const QString &linha : linhas) {
        if (isBlankLine(linha))
            continue;
        const qint32 chave = strToInt(linha);
        if (onKey)
            onKey(chave);
        result.chaves.append(chave);
        result.filtrar = 1;
        if (isBlankLine(result.lista))
            result.lista = linha;
        else
            result.lista += QStringLiteral(", ") + linha;
    }
    if (isBlankLine(result.lista))
        result.lista = nenhum;
    return result;
}

namespace {

ListaFiltro writeFilter(data::Connection &connection, qint32 chave, const QStringList &linhas, const QString &nenhum)
{
    session::LimpaClausulaIn(connection, chave);
    return montaFiltro(linhas, nenhum, [&](qint32 valor) {
        session::InsereClausulaIn(connection, chave, session::TaggedValue::int32(valor));
    });
}

} // namespace

ListaFiltro MontaFiltroLote(data::Connection &connection, const QStringList &linhasLote)
{
    return writeFilter(connection, kChaveLote, linhasLote, kTodosLotes);
}

ListaFiltro MontaFiltroCamara(data::Connection &connection, const QStringList &linhasCamara)
{
    return writeFilter(connection, kChaveCamara, linhasCamara, kTodasCamaras);
}

QStringList boxLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return normalised.split(QLatin1Char('\n'));
}

} // namespace r11::reports

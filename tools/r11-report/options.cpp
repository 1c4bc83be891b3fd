/*
 * Turns the argument list into a ReportOptions in one left-to-right pass, then checks the
 * combination. Inside the loop an option takes its own value and validates it at once, so a bad
 * value is reported before a missing option is. After the loop the line is either an archive
 * conversion, which admits just --pdf beside it, or a run, which needs server, user, line, date
 * and at least one output. Problems leave as exceptions, so a returned ReportOptions has passed
 * these checks.
 */
#include "options.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "common/arguments.h"
#include "reports/keyfilter.h"

namespace r11::tools {

namespace {

// Empty pieces survive the split: "12,,7" gives "12", "" and "7", and an empty value gives one
// empty piece. A list option that was given therefore leaves a non-empty list, which the
// --open-raf check relies on.
QStringList pieces(const QString &list)
{
    // Each piece stands for one line of the box, kept as typed.
    return list.split(QLatin1Char(','));
}

// Builds the filter just for its exception and drops the result; no connection is needed for that.
// A ConversionError is rethrown with the option in front, as in "--lots: ...", since the call
// carries no option name.
void checkKeys(const QString &option, const QStringList &lines)
{
    try {
        reports::buildKeyFilter(lines, QString());
    } catch (const ConversionError &e) {
        throw Error(QStringLiteral("--%1: %2").arg(option, e.message()));
    }
}

} // namespace

QString reportUsage()
{
    return QStringLiteral(
               "uso: r11-report --server SERVIDOR --user USUARIO --line ID --date dd/mm/aaaa\n"
               "                [--lots 12,7] [--chambers 3,5] [--company N] [--csv ARQUIVO|-] [--pdf ARQUIVO|-]\n"
               "                [--raf ARQUIVO|-] [--xlsx ARQUIVO|-]\n"
               "     r11-report --open-raf ARQUIVO --pdf ARQUIVO|-\n"
               "     r11-report --help | --version\n")
        + QString::fromUtf8(kServerNameHelp)
        + QStringLiteral(
            "A senha vem de R11_PASSWORD ou é pedida sem eco; a senha do papel vem da configuração\n"
            "da sessão (R11_ROLE_PASSWORD ou o arquivo de configuração).\n"
            "CSV: RFC 4180, UTF-8, linhas CRLF; números com ponto decimal, datas dd/mm/aaaa.\n"
            "XLSX: as linhas do CSV numa planilha, cada valor no seu tipo (datas como datas dd/mm/aaaa,\n"
            "números com as casas do relatório, textos como textos), e os filtros numa segunda folha.\n"
            "PDF: o relatório impresso (A4), com barra de progresso no terminal quando demora.\n"
            "RAF: o arquivo de relatório, as páginas como foram impressas (as mesmas do PDF da execução);\n"
            "--open-raf o transforma de novo no mesmo PDF, sem banco de dados e sem senha.\n"
            "Saídas: um arquivo comum é gravado inteiro e só então posto no lugar (um link é seguido);\n"
            "um dispositivo, um FIFO ou - recebe os bytes direto; uma pasta é recusada. Com duas saídas,\n"
            "nenhuma é gravada se a outra falhar. Cada opção vale uma vez só.\n"
            "Nas mensagens, um caractere de controle aparece como \\t, \\n, \\r ou \\xHH.\n");
}

ReportOptions parseReportOptions(const QList<QByteArray> &arguments)
{
    ReportOptions o;
    OnceOnly once;
    // ReportOptions::line starts at 0, so the number alone cannot tell a missing --line from a
    // typed 0; the flags record that the options were seen.
    bool hasLine = false;
    bool hasDate = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = textArgument(arguments.at(i), QStringLiteral("argumento"));
        // Takes the next argument as the value by advancing the loop's own index, so the loop does
        // not see it as an option: in "--csv --pdf" the file name is "--pdf". A second call for
        // one option would eat another argument.
        auto bytes = [&]() -> QByteArray {
            if (i + 1 >= arguments.size())
                throw Error(QStringLiteral("%1 precisa de um valor").arg(name));
            return arguments.at(++i);
        };
        // For values that are text; the paths call bytes() directly and stay undecoded.
        auto value = [&]() { return textArgument(bytes(), name); };
        if (name.startsWith(QLatin1String("--")))
            once.check(name);
        if (name == QLatin1String("--server")) {
            o.server = value();
        } else if (name == QLatin1String("--user")) {
            o.user = value();
        } else if (name == QLatin1String("--line")) {
            o.line = finiteNumber(name, value(), QStringLiteral("não é um número de linha de produção"));
            hasLine = true;
        } else if (name == QLatin1String("--date")) {
            const QString text = value();
            o.date = dateFromText(text);
            if (!o.date.isValid())
                throw Error(QStringLiteral("--date: '%1' não é uma data dd/mm/aaaa %2").arg(text, dateRangeText()));
            hasDate = true;
        } else if (name == QLatin1String("--lots")) {
            o.lots = pieces(value());
            checkKeys(QStringLiteral("lots"), o.lots);
        } else if (name == QLatin1String("--chambers")) {
            o.chambers = pieces(value());
            checkKeys(QStringLiteral("chambers"), o.chambers);
        } else if (name == QLatin1String("--company")) {
            o.company = value();
            // Checked as a number but kept as typed, since the connection parameter it fills is
            // text.
            finiteNumber(name, o.company, QStringLiteral("não é um código de empresa"));
        } else if (name == QLatin1String("--csv")) {
            o.csvPath = bytes();
            // An empty path means "not asked" in ReportOptions, so an empty value must be refused
            // here, or the option would silently vanish. The same holds for the other paths below.
            if (o.csvPath.isEmpty())
                throw Error(QStringLiteral("--csv: informe um arquivo ou -"));
        } else if (name == QLatin1String("--pdf")) {
            o.pdfPath = bytes();
            if (o.pdfPath.isEmpty())
                throw Error(QStringLiteral("--pdf: informe um arquivo ou -"));
        } else if (name == QLatin1String("--raf")) {
            o.rafPath = bytes();
            if (o.rafPath.isEmpty())
                throw Error(QStringLiteral("--raf: informe um arquivo ou -"));
        } else if (name == QLatin1String("--xlsx")) {
            o.xlsxPath = bytes();
            if (o.xlsxPath.isEmpty())
                throw Error(QStringLiteral("--xlsx: informe um arquivo ou -"));
        } else if (name == QLatin1String("--open-raf")) {
            o.openRafPath = bytes();
            if (o.openRafPath.isEmpty())
                throw Error(QStringLiteral("--open-raf: informe um arquivo"));
        } else {
            throw unknownOption(name);
        }
    }
    if (!o.openRafPath.isEmpty()) {
        // The archive holds the pages: nothing of a run applies to it.
        if (!o.server.isEmpty() || !o.user.isEmpty() || hasLine || hasDate || !o.lots.isEmpty() || !o.chambers.isEmpty()
            || !o.company.isEmpty() || !o.csvPath.isEmpty() || !o.rafPath.isEmpty() || !o.xlsxPath.isEmpty())
            throw Error(QStringLiteral("--open-raf só se combina com --pdf"));
        if (o.pdfPath.isEmpty())
            throw Error(QStringLiteral("falta a saída de --open-raf: --pdf ARQUIVO|-"));
        // Returning here skips the demands of a run below: an archive needs no server, user, line
        // or date.
        return o;
    }
    // An empty text given for --server or --user counts as missing.
    if (o.server.isEmpty())
        throw Error(QStringLiteral("falta --server"));
    if (o.user.isEmpty())
        throw Error(QStringLiteral("falta --user"));
    if (!hasLine)
        throw Error(QStringLiteral("falta --line"));
    if (!hasDate)
        throw Error(QStringLiteral("falta --date"));
    if (o.csvPath.isEmpty() && o.pdfPath.isEmpty() && o.rafPath.isEmpty() && o.xlsxPath.isEmpty())
        throw Error(
            QStringLiteral("falta a saída: --csv ARQUIVO|-, --pdf ARQUIVO|-, --raf ARQUIVO|- e/ou --xlsx ARQUIVO|-"));
    return o;
}

} // namespace r11::tools

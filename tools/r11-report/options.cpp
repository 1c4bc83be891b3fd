#include "options.h"

#include "base/errors.h"
#include "reports/keyfilter.h"

#include <QLocale>
#include <cmath>

namespace r11::tools {

namespace {

QStringList pieces(const QString &list)
{
    // Each piece stands for one line of the box, kept as typed.
    return list.split(QLatin1Char(','));
}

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
        "uso: r11-report --server sqlite:ARQUIVO --user USUARIO --line ID --date dd/mm/aaaa\n"
        "                [--lots 12,7] [--chambers 3,5] [--company N] [--csv ARQUIVO|-] [--pdf ARQUIVO]\n"
        "     r11-report --help | --version\n"
        "A senha vem de R11_PASSWORD ou é pedida sem eco; a senha do papel vem da configuração\n"
        "da sessão (R11_ROLE_PASSWORD ou o arquivo de configuração).\n"
        "CSV: RFC 4180, UTF-8, linhas CRLF; números com ponto decimal, datas dd/mm/aaaa.\n"
        "PDF: o relatório impresso (A4), com barra de progresso no terminal quando demora.\n");
}

ReportOptions parseReportOptions(const QStringList &arguments)
{
    ReportOptions o;
    bool hasLine = false;
    bool hasDate = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw Error(QStringLiteral("%1 precisa de um valor").arg(name));
            return arguments.at(++i);
        };
        if (name == QLatin1String("--server")) {
            o.server = value();
        } else if (name == QLatin1String("--user")) {
            o.user = value();
        } else if (name == QLatin1String("--line")) {
            const QString text = value();
            bool ok = false;
            o.line = QLocale::c().toDouble(text, &ok);
            if (!ok || !std::isfinite(o.line))
                throw Error(QStringLiteral("--line: '%1' não é um número de linha de produção").arg(text));
            hasLine = true;
        } else if (name == QLatin1String("--date")) {
            const QString text = value();
            o.date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
            if (!o.date.isValid())
                throw Error(QStringLiteral("--date: '%1' não é uma data dd/mm/aaaa").arg(text));
            hasDate = true;
        } else if (name == QLatin1String("--lots")) {
            o.lots = pieces(value());
            checkKeys(QStringLiteral("lots"), o.lots);
        } else if (name == QLatin1String("--chambers")) {
            o.chambers = pieces(value());
            checkKeys(QStringLiteral("chambers"), o.chambers);
        } else if (name == QLatin1String("--company")) {
            o.company = value();
            bool ok = false;
            QLocale::c().toDouble(o.company, &ok);
            if (!ok)
                throw Error(QStringLiteral("--company: '%1' não é um código de empresa").arg(o.company));
        } else if (name == QLatin1String("--csv")) {
            o.csvPath = value();
            if (o.csvPath.isEmpty())
                throw Error(QStringLiteral("--csv: informe um arquivo ou -"));
        } else if (name == QLatin1String("--pdf")) {
            o.pdfPath = value();
            if (o.pdfPath.isEmpty() || o.pdfPath == QLatin1String("-"))
                throw Error(QStringLiteral("--pdf: informe um arquivo"));
        } else {
            throw Error(QStringLiteral("opção desconhecida: %1").arg(name));
        }
    }
    if (o.server.isEmpty())
        throw Error(QStringLiteral("falta --server"));
    if (o.user.isEmpty())
        throw Error(QStringLiteral("falta --user"));
    if (!hasLine)
        throw Error(QStringLiteral("falta --line"));
    if (!hasDate)
        throw Error(QStringLiteral("falta --date"));
    if (o.csvPath.isEmpty() && o.pdfPath.isEmpty())
        throw Error(QStringLiteral("falta a saída: --csv ARQUIVO|- e/ou --pdf ARQUIVO"));
    return o;
}

} // namespace r11::tools

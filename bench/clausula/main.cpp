// r11-bench-clausula PATH [--line N] [--date dd/mm/yyyy] [--runs R] [--values V] [--plan]
// Times, on one plant database file and in one run:
//  1. a list of V lot numbers written under CLAUSULA_IN key 4 the way a run
//     writes it (one delete, then one prepared insert run per value, all in
//     one transaction), against the same delete and inserts on a bare sqlite3
//     connection to a private table of the same shape (statement prepared
//     once), each committed on its own and in one transaction;
//  2. the report's rows through R11Data (every row fetched into memory), with
//     both switches off and with the lot switch on over every lot of the day,
//     against a hand-written join of the same tables in a fixed order, stepped
//     on a bare connection, and the legend step (each distinct code of the rows
//     written under key 5, the legend read).
// The user is R11_USER (default demo) with R11_PASSWORD; the role password
// comes from the session settings.
#include "base/errors.h"
#include "base/formatsettings.h"
#include "plantdb/plantdialect.h"
#include "reports/keyfilter.h"
#include "reports/r11data.h"
#include "session/sessionmodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of each of `runs` calls.
std::vector<double> timeRuns(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw r11::DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// A bare connection on the same file: no login, no rewriting, no datasets.
class Bare {
public:
    explicit Bare(const QString &path)
    {
        check(db_, sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr));
        exec("CREATE TEMP TABLE LISTA (CHAVE INTEGER, NUMERO NUMBER, DATA DATE, CARACTER VARCHAR2(4000))");
    }
    ~Bare() { sqlite3_close(db_); }

    void exec(const char *sql) { check(db_, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

    // One delete and `count` inserts, each its own committed statement.
    void writeList(int count, bool oneTransaction)
    {
        sqlite3_stmt *del = nullptr;
        sqlite3_stmt *ins = nullptr;
        check(db_, sqlite3_prepare_v2(db_, "DELETE FROM LISTA WHERE CHAVE = ?1", -1, &del, nullptr));
        check(db_, sqlite3_prepare_v2(db_, "INSERT INTO LISTA (CHAVE, NUMERO) VALUES (?1, ?2)", -1, &ins, nullptr));
        if (oneTransaction)
            exec("BEGIN");
        sqlite3_bind_int(del, 1, 4);
        check(db_, sqlite3_step(del));
        for (int i = 1; i <= count; ++i) {
            sqlite3_bind_int(ins, 1, 4);
            sqlite3_bind_int(ins, 2, i);
            check(db_, sqlite3_step(ins));
            sqlite3_reset(ins);
        }
        if (oneTransaction)
            exec("COMMIT");
        sqlite3_finalize(del);
        sqlite3_finalize(ins);
    }

    // The report's joins written by hand, in a fixed order from the openings of
    // the day outward (CROSS JOIN keeps SQLite from reordering); every column
    // of every row is read.
    qint64 stepReport(int line, const QDate &day)
    {
        static const char *sql = R"(
            SELECT LP.SIF, LP.LOCAL_PRODUCAO, E.SIF, E.CIDADE, E.UF, F.NOME, Z.CIDADE, Z.UF, P2.NOME,
                   L.ID_LOTE_ABATE, L.SEQUENCIA, R.SEQUENCIA_ABATE,
                   CASE WHEN COALESCE(P.UTILIZA_DESCLASSIFICACAO_BANDA, 0) = 0 THEN 'AB'
                        WHEN HI.BANDA = 1 THEN 'A' ELSE 'B' END AS BANDA,
                   DA.CLASSIFICACAO_RASTREABILIDADE, DA.SIGLA, COALESCE(D.NUMERO_DIA, R.NUMERO_BRINCO),
                   H.DATA_ABERTURA_CAMARA, HI.VALOR_PH, printf(' %03d', C.NUMERO_CAMARA) AS CAMARA, C.DESCRICAO,
                   LP.ID_LINHA_PRODUCAO || ' - ' || LP.DESCRICAO
              FROM "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA" H
              CROSS JOIN "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM" HI ON HI.ID_HISTORICO_ABERTURA_CAMARA = H.ID_HISTORICO_ABERTURA_CAMARA
              CROSS JOIN "TALVEX_PEC.REGISTRO_ABATE" R ON R.ID_REGISTRO_ABATE = HI.ID_REGISTRO_ABATE
              CROSS JOIN "TALVEX_PEC.LOTE_ABATE" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
              CROSS JOIN "TALVEX_PEC.ORDEM_COMPRA_GADO" O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
              CROSS JOIN "TALVEX_PEC.PROPRIEDADE_RURAL" F ON F.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL
              CROSS JOIN "TALVEX_FIN.CEP" Z ON Z.CEP = F.CEP
              CROSS JOIN "TALVEX_PEC.PECUARISTA" P2 ON P2.ID_PECUARISTA = O.ID_PECUARISTA
              CROSS JOIN "TALVEX_PEC.TIPIFICACAO_GADO" T ON T.ID_TIPIFICACAO_GADO = R.ID_TIPIFICACAO
              CROSS JOIN "TALVEX_PEC.DESTINO_ABATE" DA ON DA.ID_DESTINO_ABATE = COALESCE(R.PROCEDENCIA_PH, L.ID_DESTINO_ABATE)
              CROSS JOIN "TALVEX_FIS.EMPRESA" E ON E.CODIGO_EMPRESA = R.CODIGO_EMPRESA
              CROSS JOIN "TALVEX_PCP.LINHA_PRODUCAO" LP ON LP.ID_LINHA_PRODUCAO = H.ID_LINHA_PRODUCAO
              CROSS JOIN "TALVEX_MAT.CAMARA" C ON C.ID_CAMARA = H.ID_CAMARA
              LEFT JOIN "TALVEX_PEC.DIA" D ON D.ID_DIA = R.ID_DIA
              LEFT JOIN "TALVEX_PEC.PARAMETROS" P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA
             WHERE H.ID_LINHA_PRODUCAO = ?1 AND H.DATA_ABATE = ?2
               AND EXISTS (SELECT 1 FROM "TALVEX_PEC.HISTORICO_ANOMALIA" A
                            WHERE A.ID_REGISTRO_ABATE = HI.ID_REGISTRO_ABATE AND A.MOTIVO_DESCLASSIFICACAO = 'PH')
             ORDER BY L.SEQUENCIA, CAMARA, R.SEQUENCIA_ABATE, BANDA)";
        sqlite3_stmt *s = nullptr;
        check(db_, sqlite3_prepare_v2(db_, sql, -1, &s, nullptr));
        const QByteArray dayText = day.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
        sqlite3_bind_int(s, 1, line);
        sqlite3_bind_text(s, 2, dayText.constData(), int(dayText.size()), SQLITE_TRANSIENT);
        qint64 rows = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                sqlite3_column_text(s, c);
        }
        sqlite3_finalize(s);
        check(db_, rc);
        return rows;
    }

private:
    sqlite3 *db_ = nullptr;
};

// The report statement as the embedded database runs it, and the plan SQLite makes for it.
void printPlan(r11::data::Connection &c, const r11::reports::R11Data &data)
{
    const QVariant handle = c.database().driver()->handle();
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    const QString rewritten = c.rewrite(data.reportQuery.text());
    std::printf("%s\n\n", qPrintable(rewritten));
    const QByteArray sql = (QStringLiteral("EXPLAIN QUERY PLAN ") + rewritten).toUtf8();
    sqlite3_stmt *s = nullptr;
    check(db, sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr));
    while (sqlite3_step(s) == SQLITE_ROW)
        std::printf("    %s\n", reinterpret_cast<const char *>(sqlite3_column_text(s, 3)));
    sqlite3_finalize(s);
}

void row(const char *what, const std::vector<double> &ours, const std::vector<double> &peer, const char *peerName)
{
    const double a = median(ours), b = median(peer);
    std::printf("  %-44s %10.1f ms   %-28s %10.1f ms   razão %6.2f\n", what, a, peerName, b, a / b);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString path;
    int line = 1;
    QDate day(2024, 3, 4);
    int runs = 5;
    int values = 1000;
    bool plan = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--line") && hasValue)
            line = args.at(++i).toInt();
        else if (a == QLatin1String("--date") && hasValue)
            day = QDate::fromString(args.at(++i), QStringLiteral("dd/MM/yyyy"));
        else if (a == QLatin1String("--runs") && hasValue)
            runs = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--plan"))
            plan = true;
        else if (a == QLatin1String("--values") && hasValue)
            values = std::max(1, args.at(++i).toInt());
        else
            path = a;
    }
    if (path.isEmpty() || !day.isValid()) {
        std::fprintf(stderr,
            "uso: r11-bench-clausula ARQUIVO [--line N] [--date dd/mm/aaaa] [--runs R] [--values V] [--plan]\n");
        return 2;
    }

    try {
        r11::plantdb::install();
        r11::initFormatSettings();
        r11::session::SessionModule sessionModule;
        r11::data::Connection &c = sessionModule.connection;
        c.setParam(r11::data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
        c.setParam(r11::data::Connection::kUserName, qEnvironmentVariable("R11_USER", QStringLiteral("demo")));
        c.setParam(r11::data::Connection::kPassword, qEnvironmentVariable("R11_PASSWORD"));
        c.open();
        Bare bare(path);

        QStringList lotLines;
        for (int i = 1; i <= values; ++i)
            lotLines << QString::number(i);

        std::printf(
            "Lista de %d lotes sob a chave 4 (1 exclusão + %d inclusões numa transação), mediana de %d execuções:\n",
            values, values, runs);
        const auto ours = timeRuns(runs, [&] { r11::reports::buildLotFilter(c, lotLines); });
        const auto peer = timeRuns(runs, [&] { bare.writeList(values, false); });
        const auto batch = timeRuns(runs, [&] { bare.writeList(values, true); });
        row("buildLotFilter (uma transação)", ours, peer, "sqlite3 puro, confirmados");
        std::printf("  por valor: %.1f µs (sqlite3 puro: %.1f µs); sqlite3 numa só transação: %.1f ms\n",
            median(ours) * 1000.0 / values, median(peer) * 1000.0 / values, median(batch));

        r11::reports::R11Data data(c);
        if (plan) {
            std::printf("\nPlano da consulta do relatório:\n");
            printPlan(c, data);
        }
        qint64 reportRows = 0;
        const auto noFilter = timeRuns(runs, [&] {
            r11::reports::buildLotFilter(c, {});
            data.openReport(line, day, 0, 0);
            reportRows = data.reportRows.recordCount();
        });
        qint64 bareRows = 0;
        const auto bareQuery = timeRuns(runs, [&] { bareRows = bare.stepReport(line, day); });
        std::printf("\nRelatório da linha %d em %s: %lld linhas (junção à mão: %lld), mediana de %d execuções:\n", line,
            qPrintable(day.toString(QStringLiteral("dd/MM/yyyy"))), static_cast<long long>(reportRows),
            static_cast<long long>(bareRows), runs);
        row("R11Data::openReport, sem filtros", noFilter, bareQuery, "junção à mão, sqlite3 puro");

        // Every lot of the day listed: the lot switch on, the same rows.
        QStringList dayLots;
        const int lotColumn = data.reportRows.indexOf(QStringLiteral("LOTE"));
        for (int r = 0; r < data.reportRows.recordCount(); ++r) {
            const QString lot = data.reportRows.valueAt(r, lotColumn).toString();
            if (dayLots.isEmpty() || dayLots.last() != lot)
                dayLots << lot;
        }
        qint64 filteredRows = 0;
        const auto lotFilter = timeRuns(runs, [&] {
            const r11::reports::KeyFilter lots = r11::reports::buildLotFilter(c, dayLots);
            data.openReport(line, day, lots.active, 0);
            filteredRows = data.reportRows.recordCount();
        });
        row(qPrintable(QStringLiteral("com os %1 lotes do dia na chave 4").arg(dayLots.size())), lotFilter, bareQuery,
            "junção à mão, sqlite3 puro");
        if (filteredRows != reportRows)
            throw r11::Error(QStringLiteral("o filtro de lotes mudou o número de linhas (%1 e %2)")
                                 .arg(filteredRows)
                                 .arg(reportRows));

        const auto legend = timeRuns(runs, [&] {
            data.writeLegendCodes();
            data.reopenLegend();
        });
        std::printf("  %-44s %10.1f ms (%lld linhas lidas, %d linhas de legenda)\n", "writeLegendCodes + legenda",
            median(legend), static_cast<long long>(reportRows), data.legend.recordCount());
    } catch (const r11::Error &e) {
        std::fprintf(stderr, "r11-bench-clausula: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

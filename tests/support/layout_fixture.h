/*
 * Fixes what would change with the machine or the day (number and date formats, the clock) and
 * builds a layout over two in-memory datasets with known contents. The constructor fills the rows
 * and ties the layout's callbacks to public fields, so a test can change those fields before it
 * calls generate() and reads the pages.
 */
#pragma once
// The R11 page over datasets filled in the test: rows made lot by lot and
// chamber by chamber, and a legend that the summary's handler "reopens" by
// filling it, as the report window's legend writer does.
#include "base/formatsettings.h"
#include "data/dataset.h"
#include "reports/r11layout.h"

#include <QDateTime>

namespace layouttest {

using r11::data::ColumnInfo;
using r11::data::Dataset;

constexpr double kMargin = 6.35;
constexpr double kBodyTop = kMargin + 38.100;
constexpr double kFooterTop = 297 - kMargin - 4.233;

inline ColumnInfo column(const char *name)
{
    ColumnInfo c;
    c.name = QString::fromLatin1(name);
    return c;
}

struct Block {
    int lot;
    int chamber;
    int rows;
};

class R11Fixture {
public:
    Dataset rows;
    Dataset legend;
    // Built from rows and legend, so both must stay declared above it.
    r11::reports::R11Layout layout {rows, legend};
    int legendRows = 1;
    int legendWrites = 0;
    bool emission = true;

    explicit R11Fixture(const QList<Block> &blocks = {{1032, 7, 3}})
    {
        // Saved before the changes below, because the destructor puts this copy back for the tests
        // that follow.
        saved_ = r11::formatSettings();
        r11::formatSettings().decimalSeparator = QLatin1Char(',');
        r11::formatSettings().thousandSeparator = QLatin1Char('.');
        r11::formatSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
        fill(blocks);
        layout.report.recordTrace = true;
        layout.report.clock = [] { return QDate(2024, 3, 20); };
        // These lambdas hold this and read the fields when called, so the fixture must not be
        // copied or moved.
        layout.printsEmissionDate = [this] { return emission; };
        layout.writeLegendCodes = [this] {
            ++legendWrites;
            legend.reset({column("SIGLA"), column("DESCRICAO")});
            for (int i = 0; i < legendRows; ++i)
                legend.appendRow({QStringLiteral("C%1").arg(i), QStringLiteral("Destino %1").arg(i)});
            legend.finishLoading();
        };
    }
    ~R11Fixture() { r11::formatSettings() = saved_; }

    void fill(const QList<Block> &blocks)
    {
        rows.reset({column("SIF"), column("TOTAL_ABATIDO"), column("PROPRIEDADE_RURAL"), column("PECUARISTA"),
            column("ID_LOTE_ABATE"), column("LOTE"), column("SEQUENCIA_ABATE"), column("BANDA"),
            column("CLASSIFICACAO_RASTREABILIDADE"), column("SIGLA"), column("RASTREABILIDADE"),
            column("DATA_ABERTURA_CAMARA"), column("DESCLASSIFICACAO"), column("VALOR_PH"), column("CAMARA"),
            column("DESCRICAO"), column("P_DATA_ABATE"), column("LINHA_PRODUCAO"), column("USUARIO")});
        // The sequence runs on across blocks: blocks of 2 rows and 1 row get 101, 102 and 103.
        // Values are matched to columns by position. Sequence 101 gives the RASTREABILIDADE
        // 105000000000101, and chamber 7 gives " 007" with its leading space.
        int seq = 100;
        for (const Block &b : blocks) {
            for (int i = 0; i < b.rows; ++i) {
                rows.appendRow({QStringLiteral("Serviço de Inspeção Federal - 1234 - CÁCERES-MT"), 500,
                    QStringLiteral("FAZENDA BOA VISTA - CÁCERES-MT"), QStringLiteral("JOÃO DA SILVA"), b.lot * 10,
                    b.lot, ++seq, QStringLiteral("AB"), QStringLiteral("R"), QStringLiteral("UE"),
                    QStringLiteral("105%1").arg(seq, 12, 10, QLatin1Char('0')),
                    QDateTime(QDate(2024, 3, 15), QTime(0, 0)), QStringLiteral("PH"), 6.23,
                    QStringLiteral(" %1").arg(b.chamber, 3, 10, QLatin1Char('0')),
                    QStringLiteral("CÂMARA FRIA %1").arg(b.chamber), QDateTime(QDate(2024, 3, 14), QTime(0, 0)),
                    QStringLiteral("1 - ABATE BOVINOS"), QStringLiteral("OPERADOR")});
            }
        }
        rows.finishLoading();
    }

    const std::vector<r11::banding::Page> &generate()
    {
        layout.report.generate();
        return layout.report.pages();
    }

private:
    r11::FormatSettings saved_;
};

inline QString repeat(const QString &token, int count)
{
    // Joining puts spaces only between tokens: a count of 3 has two spaces, a count of 0 gives an
    // empty text.
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(token);
    return parts.join(QLatin1Char(' '));
}

} // namespace layouttest

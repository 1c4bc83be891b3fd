/*
 * Fills a plant database with slaughter records drawn from a seeded random stream. generate()
 * checks the options, opens a transaction, writes the reference rows and calls slot() once for
 * each line and day. slot() cuts its share of carcasses into lots, and newLot() inserts the order,
 * the lot and its carcasses, with historyFor() adding a chamber opening when one is first needed.
 * Rows point at reference rows by computed ids, so the constants here must agree with the tables
 * behind writeReference(). An added or moved random draw changes the values drawn after it.
 */
#include "demodata.h"

#include "base/errors.h"
#include "plantdb/plantinsert.h"
#include "plantdb/sqlitestatement.h"

#include <QDateTime>
#include <map>

namespace r11::demo {

using plantdb::PlantInsert;
using plantdb::sqliteExec;
using plantdb::SqliteStatement;

namespace {

// splitmix64: the same numbers from the same seed on every platform and Qt version.
class Random {
public:
    explicit Random(quint64 seed) : state_(seed) {}
    quint64 next()
    {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % quint64(n)); }
    // The top 53 bits fit a double exactly, so the result is at least 0 and stays below 1: a rate
    // of 0 never hits and a rate of 1 hits each time.
    double unit() { return double(next() >> 11) / double(1ULL << 53); }

private:
    quint64 state_;
};

// Must equal the number of chambers writeReference() inserts per company, since historyFor()
// computes chamber ids from it.
constexpr int kChambersPerCompany = 8;
constexpr int kUsedChambers = 6; // chambers 1..6 of a company receive carcasses
// Carcasses each line and day adds that the report leaves out: two of the
// farm without CEP, one without typification (slot() below).
constexpr int kOddPerSlot = 3;
constexpr int kFarmWithoutCep = 20; // the demo farm whose CEP is missing
constexpr int kRegularFarms = 19;
constexpr int kRanchers = 16;
// Row numbers in kDestinations; 9 is left out because only pH carcasses get it.
const int kLotDestinations[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
constexpr int kPhDestination = 9;
const char *const kOtherReasons[] = {"HEMATOMA", "CONTUSAO", "ABSCESSO"};

// The line ids that carry carcasses and the company of each.
int reportLineId(int index)
{
    return index <= 5 ? index : 8 + (index - 5);
}
int lineCompany(int index)
{
    // Repeats the company column of the first five kLines rows; extra lines belong to company 1 in
    // both places.
    static const int companies[] = {1, 2, 3, 1, 4};
    return index <= 5 ? companies[index - 1] : 1;
}

QString canonical(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

class Generator {
public:
    Generator(sqlite3 *db, const DemoOptions &o)
        : o_(o), random_(o.seed), order_(db, QStringLiteral("TALVEX_PEC.ORDEM_COMPRA_GADO")),
          lot_(db, QStringLiteral("TALVEX_PEC.LOTE_ABATE")), dia_(db, QStringLiteral("TALVEX_PEC.DIA")),
          carcass_(db, QStringLiteral("TALVEX_PEC.REGISTRO_ABATE")),
          history_(db, QStringLiteral("TALVEX_PEC.HISTORICO_ABERTURA_CAMARA")),
          item_(db, QStringLiteral("TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM")),
          anomaly_(db, QStringLiteral("TALVEX_PEC.HISTORICO_ANOMALIA"))
    {
    }

    void slot(int lineIndex, const QDate &day, int count)
    {
        line_ = reportLineId(lineIndex);
        company_ = lineCompany(lineIndex);
        day_ = day;
        dayText_ = canonical(day.startOfDay());
        // Openings are kept per line and day, so a chamber used again in the next slot gets a new
        // record.
        histories_.clear();
        sequence_ = 0;
        chamber_ = random_.below(kUsedChambers);
        for (int left = count; left > 0;) {
            // Lots hold 15 to 45 carcasses, the last one at most what is left. With a count of 0
            // only the odd lots below are written.
            const int size = std::min(left, 15 + random_.below(31));
            newLot(size, 1 + random_.below(kRegularFarms), Odd::None);
            left -= size;
        }
        newLot(2, kFarmWithoutCep, Odd::MissingCep);
        newLot(1, 1 + random_.below(kRegularFarms), Odd::NoTypification);
    }

    DemoSummary summary;

private:
    enum class Odd { None, MissingCep, NoTypification };

    qint64 historyFor(int chamberNumber)
    {
        auto it = histories_.find(chamberNumber);
        if (it != histories_.end())
            return it->second;
        const qint64 id = ++historyId_;
        // Chamber 3 opens at 06:30 on the day after slaughter: 6 hours plus 3 x 10 minutes.
        const QDateTime opened = day_.addDays(1).startOfDay().addSecs(6 * 3600 + chamberNumber * 600);
        // The third value is the chamber id: company 3, chamber 2 gives 2 x 8 + 2 = 18.
        history_.bind(1, id)
            .bind(2, qint64(line_))
            .bind(3, qint64((company_ - 1) * kChambersPerCompany + chamberNumber));
        history_.bind(4, dayText_).bind(5, canonical(opened)).run();
        histories_[chamberNumber] = id;
        return id;
    }

    void newLot(int size, int farm, Odd odd)
    {
        const qint64 orderId = ++orderId_;
        order_.bind(1, orderId)
            .bind(2, qint64(company_))
            .bind(3, qint64(farm))
            .bind(4, qint64((farm - 1) % kRanchers + 1));
        // below(8) gives 0 to 7, so the order lies 3 to 10 days before slaughter, never before
        // firstDate().
        order_.bind(5, canonical(day_.addDays(-3 - random_.below(DemoOptions::kOrderDaysBefore - 2)).startOfDay()))
            .bind(6, qint64(size))
            .run();
        const qint64 lotId = ++lotId_;
        const int sequence = ++lotSequence_[{company_, day_.toJulianDay()}];
        const int destination = kLotDestinations[random_.below(int(std::size(kLotDestinations)))];
        lot_.bind(1, lotId)
            .bind(2, qint64(sequence))
            .bind(3, dayText_)
            .bind(4, orderId)
            .bind(5, qint64(destination))
            .bind(6, qint64(size))
            .run();
        ++summary.lots;

        for (int j = 0; j < size; ++j) {
            if (j == 30) // a big lot fills one chamber and goes on in the next
                chamber_ = (chamber_ + 1) % kUsedChambers;
            const qint64 carcassId = ++carcassId_;
            // Odd carcasses count as pH cases whatever the rate, and the short circuit spends no
            // random draw on them.
            const bool ph = odd != Odd::None || random_.unit() < o_.phRate;
            carcass_.bind(1, carcassId).bind(2, lotId).bind(3, qint64(company_)).bind(4, qint64(line_));
            carcass_.bind(5, dayText_).bind(6, qint64(++sequence_));
            if (odd == Odd::NoTypification)
                carcass_.bindNull(7);
            else
                carcass_.bind(7, qint64(1 + random_.below(5)));
            if (ph && random_.unit() < 0.25)
                carcass_.bind(8, qint64(kPhDestination));
            else
                carcass_.bindNull(8);
            if (random_.unit() < 0.7) {
                const qint64 diaId = ++diaId_;
                dia_.bind(1, diaId).bind(2, qint64(105000000000000LL + diaId * 37)).bind(3, dayText_).run();
                carcass_.bind(9, diaId);
            } else {
                carcass_.bindNull(9);
            }
            carcass_.bind(10, qint64(76000000000000LL + carcassId))
                .bind(11, 220.0 + random_.below(10000) / 100.0)
                .run();

            // pH cases range from 5.80 to 6.80 and the others from 5.40 to 5.79, so the two groups
            // never overlap.
            const double phValue = ph ? 5.80 + random_.below(101) / 100.0 : 5.40 + random_.below(40) / 100.0;
            // chamber_ counts from 0 while chamber numbers start at 1.
            item_.bind(1, ++itemId_)
                .bind(2, historyFor(chamber_ + 1))
                .bind(3, carcassId)
                .bind(4, qint64(1 + random_.below(2)))
                .bind(5, phValue)
                .run();
            const QString when = canonical(day_.startOfDay().addSecs(10 * 3600));
            if (ph)
                anomaly_.bind(1, ++anomalyId_).bind(2, carcassId).bind(3, QStringLiteral("PH")).bind(4, when).run();
            // Drawn apart from pH, so one carcass can have two anomalies.
            if (random_.unit() < 0.03)
                anomaly_.bind(1, ++anomalyId_)
                    .bind(2, carcassId)
                    .bind(3, QString::fromLatin1(kOtherReasons[random_.below(3)]))
                    .bind(4, when)
                    .run();
            ++summary.carcasses;
            if (ph && odd == Odd::None)
                ++summary.declassified;
        }
        chamber_ = (chamber_ + 1) % kUsedChambers;
    }

    const DemoOptions &o_;
    Random random_;
    PlantInsert order_, lot_, dia_, carcass_, history_, item_, anomaly_;
    int line_ = 0, company_ = 0, sequence_ = 0, chamber_ = 0;
    QDate day_;
    QString dayText_;
    std::map<int, qint64> histories_;
    // Kept for the whole run, unlike histories_, because several lines of one company can add lots
    // on the same day.
    std::map<std::pair<int, qint64>, int> lotSequence_;
    // Each is raised before use, so ids start at 1; this needs empty tables.
    qint64 orderId_ = 0, lotId_ = 0, carcassId_ = 0, diaId_ = 0, historyId_ = 0, itemId_ = 0, anomalyId_ = 0;
};

} // namespace

void DemoData::checkOptions(const DemoOptions &o)
{
    if (o.carcasses < 0 || o.days < 1 || o.lines < 1 || o.phRate < 0 || o.phRate > 1)
        throw Error(QStringLiteral("Opções de dados de demonstração inválidas."));
    // The busiest line and day: its share of the carcasses and the odd ones
    // each slot adds, numbered from 1 in SEQUENCIA_ABATE. Every other number
    // the options drive stays far inside its column at their largest.
    const qint64 lineDays = qint64(o.lines) * o.days;
    // Rounded up because generate() gives the remainder to the first slots: 3001 carcasses on 15
    // slots make 201 + 3 = 204.
    const qint64 largest = (o.carcasses + lineDays - 1) / lineDays + kOddPerSlot;
    try {
        plantdb::checkFits(
            QStringLiteral("TALVEX_PEC.REGISTRO_ABATE"), QStringLiteral("SEQUENCIA_ABATE"), double(largest));
    } catch (const Error &e) {
        // The inner message goes in last, so a percent sign in it is not taken for a placeholder.
        throw Error(QStringLiteral("%1 carcaças em %2 dia(s) e %3 linha(s) numeram até %4 carcaças numa linha num "
                                   "dia. %5 Use mais dias ou linhas; nada foi criado.")
                        .arg(o.carcasses)
                        .arg(o.days)
                        .arg(o.lines)
                        .arg(largest)
                        .arg(e.message()));
    }
}

DemoSummary DemoData::generate(sqlite3 *db, const DemoOptions &o)
{
    // Runs before BEGIN, so refused options leave nothing to roll back.
    checkOptions(o);
    sqliteExec(db, QStringLiteral("BEGIN"));
    try {
        writeReference(db, o.lines);
        Generator g(db, o);
        const int slotCount = o.lines * o.days;
        for (int s = 0; s < slotCount; ++s) {
            // 10 carcasses on 4 slots give 3, 3, 2 and 2.
            const int count = o.carcasses / slotCount + (s < o.carcasses % slotCount ? 1 : 0);
            g.slot(s % o.lines + 1, o.firstDay.addDays(s / o.lines), count);
        }
        sqliteExec(db, QStringLiteral("COMMIT"));
        DemoSummary summary = g.summary;
        summary.companies = 4;
        // Counts the lines without carcasses too: 8 for up to five report lines, 9 for six.
        SqliteStatement lines(db, QStringLiteral(R"(SELECT COUNT(*) FROM "TALVEX_PCP.LINHA_PRODUCAO")"));
        lines.step();
        summary.lines = int(lines.integer(0));
        for (int i = 1; i <= o.lines; ++i)
            summary.reportLines << reportLineId(i);
        return summary;
    } catch (...) {
        // The result is ignored, so the original exception still reaches the caller.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace r11::demo

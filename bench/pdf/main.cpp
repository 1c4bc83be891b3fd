// r11-pdfbench ROWS.csv OUT.pdf [--cached] [--no-emissao] [--raf OUT.raf] [--qt-writer]
// r11-pdfbench --open-raf IN.raf OUT.pdf
// Reads the rows that rows.py writes into an in-memory dataset
// typed as the database gives them, lays out the R11 page over it and writes
// the PDF. By default the pages go to the file one at a time, as printing
// does; --cached first generates every page for a preview and then writes
// them; --raf feeds an archive from the same generation as the PDF.
// --open-raf turns an archive back into the PDF. --qt-writer writes with Qt's
// PDF writer, the reference, instead of ours. Prints one line of timings on
// standard error.
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "data/dataset.h"
#include "pdf/pdfpagewriter.h"
#include "reports/r11layout.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <cstdio>
#include <deque>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using r11::data::ColumnInfo;
using r11::data::Dataset;
using r11::data::FieldType;

namespace {

// The fields of one CSV record as views into the text; a quoted field is
// copied into scratch with its doubled quotes undone.
void splitCsv(QStringView line, std::vector<QStringView> &fields, std::vector<QString> &scratch)
{
    // Both vectors are reused from record to record to save allocations. Clearing them ends the
    // life of the previous record's quoted fields, so a caller must copy whatever it keeps before
    // the next call.
    fields.clear();
    scratch.clear();
    qsizetype i = 0;
    // The bound is <= so that a trailing comma yields a last empty field: for "a," (size 2) the
    // first pass leaves i at 2, and the second pushes an empty view and sets i to 3, which ends
    // the loop.
    while (i <= line.size()) {
        if (i < line.size() && line.at(i) == QLatin1Char('"')) {
            QString field;
            ++i;
            while (i < line.size()) {
                if (line.at(i) == QLatin1Char('"')) {
                    if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line.at(i++);
            }
            scratch.push_back(field);
            // The view points at the QString's heap characters, not at the vector element, so it
            // stays valid when scratch grows and moves its strings.
            fields.push_back(QStringView(scratch.back()));
            // Anything between the closing quote and the next comma is skipped. Without a further
            // comma i becomes size + 1, past the loop's bound, so no extra empty field is added.
            i = line.indexOf(QLatin1Char(','), i);
            i = i < 0 ? line.size() + 1 : i + 1;
            continue;
        }
        qsizetype comma = line.indexOf(QLatin1Char(','), i);
        if (comma < 0)
            comma = line.size();
        fields.push_back(line.sliced(i, comma - i));
        i = comma + 1;
    }
}

ColumnInfo column(const char *name, FieldType type)
{
    ColumnInfo c;
    c.name = QString::fromLatin1(name);
    c.sourceType = type;
    c.type = type;
    return c;
}

// The time is set to midnight. Text that does not parse as dd/MM/yyyy raises no error: it gives an
// invalid QDateTime.
QVariant dateOf(QStringView text)
{
    return QDateTime(QDate::fromString(text.toString(), QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
}

// Texts and dates that repeat from row to row are made once, as the rows of a
// real fetch would share little but cost no parsing either.
class Interner {
public:
    // The function's result is cached by text, so it must depend on nothing but that text.
    explicit Interner(QVariant (*make)(QStringView)) : make_(make) {}
    QVariant operator()(QStringView text)
    {
        // The lookup hashes the view itself, so a repeated text costs neither a QString nor a call
        // to make_.
        auto it = values_.constFind(text);
        if (it == values_.cend()) {
            QVariant v = make_(text);
            // The incoming view may point into scratch, which the next record clears, so the key
            // has to be an owned copy. The map then stores a view of that copy.
            keys_.push_back(text.toString());
            it = values_.insert(QStringView(keys_.back()), v);
        }
        return it.value();
    }

private:
    QVariant (*make_)(QStringView);
    // A deque because appending never moves its elements; values_ holds views into these strings,
    // so entries must not be removed or changed while the map is in use.
    std::deque<QString> keys_;
    QHash<QStringView, QVariant> values_;
};

QVariant textOf(QStringView text)
{
    // The QString copies the characters, so the cached value does not depend on the record it came
    // from.
    return text.toString();
}

// The columns the CSV lacks hold what the database would give for one run.
void loadRows(const QString &path, Dataset &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw r11::Error(QStringLiteral("cannot read %1").arg(path));
    // Unquoted fields are views into this string, so it must stay alive and unchanged until the
    // last row is appended.
    const QString content = QString::fromUtf8(file.readAll());
    std::vector<QStringView> f;
    std::vector<QString> scratch;
    qsizetype pos = 0;
    // Hands out the next non-blank line and moves pos past it. Lines are cut at every newline
    // before quotes are looked at, so a record has to sit on one line; trimmed() also takes off
    // the \r of a CRLF ending.
    auto nextLine = [&](QStringView &line) {
        while (pos < content.size()) {
            qsizetype end = content.indexOf(QLatin1Char('\n'), pos);
            if (end < 0)
                end = content.size();
            line = QStringView(content).sliced(pos, end - pos).trimmed();
            pos = end + 1;
            if (!line.isEmpty())
                return true;
        }
        return false;
    };
    QStringView line;
    if (!nextLine(line))
        throw r11::Error(QStringLiteral("%1 is empty").arg(path));
    splitCsv(line, f, scratch);
    QStringList header;
    for (QStringView h : f)
        header.append(h.toString());
    // Columns are found by header name, so their order in the CSV is free and extra ones are
    // ignored. A missing one throws before the dataset is touched.
    auto at = [&](const char *name) {
        const int i = int(header.indexOf(QString::fromLatin1(name)));
        if (i < 0)
            throw r11::Error(QStringLiteral("column %1 missing").arg(QString::fromLatin1(name)));
        return size_t(i);
    };
    const size_t lote = at("LOTE"), pecuarista = at("PECUARISTA"), propriedade = at("PROPRIEDADE_RURAL"),
                 camara = at("CAMARA"), descricao = at("DESCRICAO"), sequencia = at("SEQUENCIA_ABATE"),
                 banda = at("BANDA"), rastreabilidade = at("RASTREABILIDADE"), sigla = at("SIGLA"),
                 abertura = at("DATA_ABERTURA_CAMARA"), ph = at("VALOR_PH");
    const size_t columns = header.size();
    // The order here is the order of the values in appendRow below; a column added or moved in one
    // must be changed in the other.
    rows.reset({column("SIF", FieldType::String), column("PROPRIEDADE_RURAL", FieldType::String),
        column("PECUARISTA", FieldType::String), column("LOTE", FieldType::Int32),
        column("SEQUENCIA_ABATE", FieldType::Int32), column("BANDA", FieldType::String),
        column("SIGLA", FieldType::String), column("RASTREABILIDADE", FieldType::String),
        column("DATA_ABERTURA_CAMARA", FieldType::DateTime), column("VALOR_PH", FieldType::Double),
        column("CAMARA", FieldType::String), column("DESCRICAO", FieldType::String),
        column("P_DATA_ABATE", FieldType::DateTime), column("LINHA_PRODUCAO", FieldType::String),
        column("USUARIO", FieldType::String)});
    const QVariant sif(QStringLiteral("Serviço de Inspeção Federal - 1234 - CÁCERES-MT"));
    const QVariant slaughterDate = dateOf(u"14/03/2024");
    const QVariant linha(QStringLiteral("1 - ABATE BOVINOS"));
    const QVariant usuario(QStringLiteral("OPERADOR"));
    Interner texts(textOf);
    Interner dates(dateOf);
    while (nextLine(line)) {
        splitCsv(line, f, scratch);
        // splitCsv accepts any number of fields, so this check is what keeps the f[...] indexes
        // below in range.
        if (f.size() != columns)
            throw r11::Error(QStringLiteral("bad row: %1").arg(line.toString()));
        // Numbers are read in the C locale, so VALOR_PH needs a decimal point; text that is not a
        // number becomes 0. RASTREABILIDADE bypasses the interners and gets its own string in each
        // row.
        rows.appendRow({sif, texts(f[propriedade]), texts(f[pecuarista]), f[lote].toInt(), f[sequencia].toInt(),
            texts(f[banda]), texts(f[sigla]), f[rastreabilidade].toString(), dates(f[abertura]), f[ph].toDouble(),
            texts(f[camara]), texts(f[descricao]), slaughterDate, linha, usuario});
    }
    rows.finishLoading();
}

// The legend as the database gives it: the destinations of the rows, by priority.
void loadLegend(const Dataset &rows, Dataset &legend)
{
    static const char *const destinations[][2] = {
        {"UE", "União Europeia"},
        {"HIL", "Cota Hilton - União Europeia"},
        {"LST", "Lista Trace - Mercados com exigência de rastreabilidade"},
        {"CHI", "China"},
        {"RUS", "Rússia"},
        {"ARAB", "Países Árabes (abate Halal)"},
        {"CHL", "Chile"},
        {"MI", "Mercado Interno"},
    };
    QSet<QString> used;
    const int sigla = rows.indexOf(QStringLiteral("SIGLA"));
    for (int r = 0; r < rows.recordCount(); ++r)
        used.insert(rows.valueAt(r, sigla).toString());
    legend.reset({column("SIGLA", FieldType::String), column("DESCRICAO", FieldType::String)});
    // Walking the table rather than the set fixes the order and drops duplicates: rows with MI,
    // UE, MI give UE, then MI. A code absent from the table gets no legend row.
    for (const auto &d : destinations)
        if (used.contains(QString::fromUtf8(d[0])))
            legend.appendRow({QString::fromUtf8(d[0]), QString::fromUtf8(d[1])});
    legend.finishLoading();
}

} // namespace

// Options that carry a value are taken out of the arguments first, then the archive mode is tried,
// then the CSV modes. Returns 0 on success, 1 when an r11::Error is caught and 2 for wrong usage.
int main(int argc, char **argv)
{
#if defined(__GLIBC__)
    // The PDF writer takes and frees large buffers for every page; keeping the
    // freed memory in the heap spares the kernel from mapping it again each time.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Free memory at the top of the heap goes back to the system only beyond 256 MiB, and each
    // growth of the heap asks for 64 MiB more than needed.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
    QGuiApplication app(argc, argv);
    r11::initFormatSettings();
    // Set after initFormatSettings so that these separators are the ones that stand.
    r11::formatSettings().decimalSeparator = QLatin1Char(',');
    r11::formatSettings().thousandSeparator = QLatin1Char('.');
    QStringList args = app.arguments().mid(1);
    // Returns the word after the option and removes both from args, which it changes by reference.
    // It must run before the file names are counted, or OUT.raf would pass for a third file. An
    // absent option, or one with nothing after it, gives an empty string and leaves args alone.
    const auto optionValue = [&args](const QString &name) {
        const qsizetype at = args.indexOf(name);
        if (at < 0 || at + 1 >= args.size())
            return QString();
        const QString value = args.at(at + 1);
        args.remove(at, 2);
        return value;
    };
    // removeAll returns how many entries it removed, so one call both tests for the flag and takes
    // it out.
    const auto writer
        = args.removeAll(QStringLiteral("--qt-writer")) ? r11::pdf::PdfWriterKind::Qt : r11::pdf::kPdfWriter;
    const QString archiveOut = optionValue(QStringLiteral("--raf"));
    const QString archiveIn = optionValue(QStringLiteral("--open-raf"));
    // The size counts every argument left, flags included, which is why --qt-writer has to be
    // removed before this test.
    if (!archiveIn.isEmpty() && args.size() == 1) {
        try {
            QElapsedTimer timer;
            timer.start();
            const r11::archive::Archive archive = r11::archive::readArchive(archiveIn);
            const double readSeconds = timer.nsecsElapsed() / 1e9;
            timer.restart();
            r11::pdf::writePdf(archive.pages, args[0], archive.title, writer);
            std::fprintf(stderr, "read_raf_s=%.3f write_s=%.3f pages=%zu\n", readSeconds, timer.nsecsElapsed() / 1e9,
                archive.pages.size());
        } catch (const r11::Error &e) {
            std::fprintf(stderr, "r11-pdfbench: %s\n", qPrintable(e.message()));
            return 1;
        }
        return 0;
    }
    // --cached and --no-emissao are still in args, since they are looked up later; the pattern
    // keeps only non-empty arguments that do not begin with a dash.
    const QStringList files = args.filter(QRegularExpression(QStringLiteral("^[^-]")));
    if (files.size() != 2) {
        std::fputs("usage: r11-pdfbench ROWS.csv OUT.pdf [--cached] [--no-emissao] [--raf OUT.raf] [--qt-writer]\n"
                   "       r11-pdfbench --open-raf IN.raf OUT.pdf\n",
            stderr);
        return 2;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        Dataset rows;
        Dataset legend;
        loadRows(files[0], rows);
        const double readSeconds = timer.nsecsElapsed() / 1e9;

        // The legend is still empty here and is filled when the layout calls writeLegendCodes. The
        // callbacks capture locals by reference, so those must live until generation ends.
        r11::reports::R11Layout layout(rows, legend);
        layout.printsEmissionDate = [&] { return !args.contains(QStringLiteral("--no-emissao")); };
        layout.writeLegendCodes = [&] { loadLegend(rows, legend); };
        int pages = 0;
        // The reported page count is the number of status calls; their text is ignored.
        layout.report.onStatus = [&](const QString &) { ++pages; };
        timer.restart();
        // Tested first, so --raf is considered only without --cached. Generating everything before
        // writing is what lets the two times be reported apart.
        if (args.contains(QStringLiteral("--cached"))) {
            layout.report.generate();
            const double generateSeconds = timer.nsecsElapsed() / 1e9;
            timer.restart();
            r11::pdf::writePdf(layout.report.pages(), files[1], layout.report.printJobName, writer);
            std::fprintf(stderr, "read_s=%.3f generate_s=%.3f write_s=%.3f pages=%d rows=%d\n", readSeconds,
                generateSeconds, timer.nsecsElapsed() / 1e9, pages, rows.recordCount());
        } else if (!archiveOut.isEmpty()) {
            // QSaveFile writes to a temporary file and replaces the target only on commit, so an
            // error thrown on the way leaves an existing archive as it was.
            QSaveFile file(archiveOut);
            if (!file.open(QIODevice::WriteOnly))
                throw r11::Error(QStringLiteral("cannot write %1").arg(archiveOut));
            r11::archive::ArchiveWriter archive(file, layout.report.printJobName);
            r11::pdf::PdfPageWriter pdf(files[1], layout.report.printJobName, layout.report.page.paper, writer);
            QElapsedTimer archiveTimer;
            qint64 archiveNs = 0;
            // Each page goes to both writers as it is generated. Only archive.add is summed in
            // archiveNs, so of_which_raf_s leaves out archive.finish and the commit, which count
            // in generate_write_s.
            layout.report.generate([&](r11::banding::Page &page) {
                pdf.add(page);
                archiveTimer.start();
                archive.add(page);
                archiveNs += archiveTimer.nsecsElapsed();
            });
            pdf.finish();
            // Has to come before the commit, after which the file takes no more writes.
            archive.finish();
            if (!file.commit())
                throw r11::Error(QStringLiteral("cannot write %1").arg(archiveOut));
            std::fprintf(stderr,
                "read_s=%.3f generate_write_s=%.3f of_which_raf_s=%.3f pages=%d rows=%d "
                "raf_bytes=%lld pdf_bytes=%lld\n",
                readSeconds, timer.nsecsElapsed() / 1e9, archiveNs / 1e9, pages, rows.recordCount(),
                QFileInfo(archiveOut).size(), QFileInfo(files[1]).size());
        } else {
            // This overload takes the report itself rather than finished pages, so generation and
            // writing share one time.
            r11::pdf::writePdf(layout.report, files[1], writer);
            std::fprintf(stderr, "read_s=%.3f generate_write_s=%.3f pages=%d rows=%d\n", readSeconds,
                timer.nsecsElapsed() / 1e9, pages, rows.recordCount());
        }
    } catch (const r11::Error &e) {
        std::fprintf(stderr, "r11-pdfbench: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

#pragma once
// The pagination of one generation: walks the pipeline, breaks groups,
// places bands on pages, starts a new page when a band does not fit, repeats
// headers, keeps sub-reports together and hands every finished page to a
// sink. Used by Report only.
#include "report.h"

#include <QHash>

namespace r11::banding {

class PageFlow {
public:
    using Row = std::vector<QVariant>;
    using Sink = std::function<void(Page &)>;

    PageFlow(Report &report, const Sink &sink, std::vector<TraceEntry> *trace);
    void run();

private:
    class Binder : public FieldBinder {
    public:
        explicit Binder(Pipeline *p) : pipeline_(p) {}
        int slot(const QString &field) override;
        void read(Row &row) const;

    private:
        Pipeline *pipeline_;
        QHash<QString, int> slots_;
        std::vector<int> fields_;
    };

    struct Chunk {
        QString token;
        double height = 0;
        std::vector<Primitive> graphics;
        std::vector<Primitive> texts;
    };

    void bind();
    // Binds the items of a band; the main report's bands also register their
    // counts and sub-reports (a sub-report's own bands have neither).
    void bindBand(Band &band, Binder &binder, bool main = true);
    QString tokenOf(const Band &band, const QString &fallback) const;

    void openPage(const Row &row);
    void closePage();
    void newPage(const Row &row);
    bool fits(double height) const;

    void place(Band &band, const Row &row, double top, const QString &token);
    void placeItems(Band &band, const Row &row, double left, double top, std::vector<Primitive> &graphics,
        std::vector<Primitive> &texts);
    void print(Band &band, const Row &row, const QString &token);
    void printStretching(Band &band, SubReport &sub, const Row &row, const QString &token);
    std::vector<Chunk> layoutSubReport(SubReport &sub);

    void startGroup(size_t level, const Row &row);
    void endGroup(size_t level, const Row &row);

    Report &report_;
    Sink sink_;
    std::vector<TraceEntry> *trace_;
    Binder binder_;
    std::vector<int> breakSlots_;
    std::vector<Count *> counts_;
    QHash<const Band *, SubReport *> subReports_; // bands that stretch with a sub-report
    std::vector<Row> groupRows_;
    std::vector<bool> groupActive_;
    QDate printDate_;

    Page page_;
    std::vector<Primitive> graphics_;
    std::vector<Primitive> texts_;
    Row pageRow_;
    int pageNumber_ = 0;
    double y_ = 0;
    double bodyBottom_ = 0;
    bool bodyOnPage_ = false;
};

} // namespace r11::banding

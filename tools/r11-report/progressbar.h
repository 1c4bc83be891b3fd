#pragma once
// A progress bar on standard error for long generations: it appears only
// when the work has taken more than a moment and standard error is a
// terminal, redraws at most ten times a second, and ends its line when done.
#include <QElapsedTimer>
#include <QString>

namespace r11::tools {

class ProgressBar {
public:
    // A total not known beforehand (kUnknown), as of rows passed straight
    // from a query: the bar counts what is done instead.
    static constexpr qint64 kUnknown = -1;
    explicit ProgressBar(qint64 total);
    ~ProgressBar();

    void setPhase(const QString &phase); // restarts the count under a new label
    void update(qint64 done);
    void complete(); // the bar, when shown, goes to 100% and ends its line
    void finish(); // ends the line where the bar stands

private:
    void draw(qint64 done);

    qint64 total_;
    QString phase_;
    QElapsedTimer started_;
    qint64 lastDraw_ = -1000;
    bool terminal_ = false;
    bool shown_ = false;
};

} // namespace r11::tools

/*
 * Draws by returning to the start of the line and overwriting it. Calls to update() are throttled,
 * while complete() and finish() close the line. The flag shown_ ties them: drawing sets it and the
 * newline clears it, so a bar that was never drawn prints nothing and a second finish() does
 * nothing.
 */
#include "progressbar.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace r11::tools {

namespace {
constexpr qint64 kMomentMs = 700;
constexpr qint64 kRedrawMs = 100;
constexpr int kWidth = 30;
} // namespace

// A total of zero is raised to 1, which keeps draw() from dividing by zero.
ProgressBar::ProgressBar(qint64 total)
    : total_(total == kUnknown ? kUnknown : std::max<qint64>(total, 1)), terminal_(isatty(STDERR_FILENO))
{
    started_.start();
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::setPhase(const QString &phase)
{
    phase_ = phase;
}

void ProgressBar::update(qint64 done)
{
    if (!terminal_)
        return;
    const qint64 now = started_.elapsed();
    // As lastDraw_ starts at -1000, the first draw waits on kMomentMs alone.
    if (now < kMomentMs || now - lastDraw_ < kRedrawMs)
        return;
    lastDraw_ = now;
    draw(done);
}

void ProgressBar::draw(qint64 done)
{
    if (total_ == kUnknown) {
        std::fprintf(stderr, "\r%-10s %lld linhas", qPrintable(phase_), static_cast<long long>(done));
        std::fflush(stderr);
        shown_ = true;
        return;
    }
    const double share = std::clamp(double(done) / double(total_), 0.0, 1.0);
    // Both figures round down: 50 of 80 is a share of 0.625, giving 18 marks, 12 dots and 62%.
    const int filled = int(share * kWidth);
    const QString bar = QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
    std::fprintf(stderr, "\r%-10s [%s] %3d%%", qPrintable(phase_), qPrintable(bar), int(share * 100));
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::complete()
{
    if (shown_ && total_ != kUnknown)
        draw(total_);
    finish();
}

void ProgressBar::finish()
{
    if (!shown_)
        return;
    std::fputc('\n', stderr);
    shown_ = false;
}

} // namespace r11::tools

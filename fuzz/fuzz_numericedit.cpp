// The numeric edit's character steps driven by real key presses on a real
// NumericEdit (offscreen platform). Each input byte is one key: digits, the two
// separators, minus, letters, Backspace, Delete, the clipboard keys, caret
// moves and selections. After every key the text may hold only what the
// steps let through, and the decimals typed after the separator stay within
// Decimals.
#include "base/formatsettings.h"
#include "widgets/messages.h"
#include "widgets/numericedit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

using r11::widgets::NumericEdit;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    char text; // 0: the key types nothing printable
};

const Key kKeys[] = {
    {Qt::Key_0, Qt::NoModifier, '0'},
    {Qt::Key_1, Qt::NoModifier, '1'},
    {Qt::Key_2, Qt::NoModifier, '2'},
    {Qt::Key_5, Qt::NoModifier, '5'},
    {Qt::Key_9, Qt::NoModifier, '9'},
    {Qt::Key_Comma, Qt::NoModifier, ','},
    {Qt::Key_Period, Qt::NoModifier, '.'},
    {Qt::Key_Minus, Qt::NoModifier, '-'},
    {Qt::Key_A, Qt::NoModifier, 'a'},
    {Qt::Key_Space, Qt::NoModifier, ' '},
    {Qt::Key_Plus, Qt::NoModifier, '+'},
    {Qt::Key_Backspace, Qt::NoModifier, 0},
    {Qt::Key_Delete, Qt::NoModifier, 0},
    {Qt::Key_C, Qt::ControlModifier, 0},
    {Qt::Key_V, Qt::ControlModifier, 0},
    {Qt::Key_X, Qt::ControlModifier, 0},
    {Qt::Key_A, Qt::ControlModifier, 0},
    {Qt::Key_Z, Qt::ControlModifier, 0},
    {Qt::Key_Left, Qt::NoModifier, 0},
    {Qt::Key_Right, Qt::NoModifier, 0},
    {Qt::Key_Home, Qt::NoModifier, 0},
    {Qt::Key_End, Qt::NoModifier, 0},
    {Qt::Key_Left, Qt::ShiftModifier, 0},
    {Qt::Key_Right, Qt::ShiftModifier, 0},
    {Qt::Key_Home, Qt::ShiftModifier, 0},
    {Qt::Key_End, Qt::ShiftModifier, 0},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

QApplication &application()
{
    static int argc = 3;
    static char name[] = "fuzz_numericedit", platform[] = "-platform", offscreen[] = "offscreen";
    static char *argv[] = {name, platform, offscreen, nullptr};
    // Never destroyed: at exit Qt's own statics go first, and the run ends anyway.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

bool allowed(QChar c, QChar separator)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == separator || c == QLatin1Char('-');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    application();
    r11::widgets::setBeepHandler([] {});
    r11::widgets::setMessageHandler([](r11::widgets::MessageKind, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // Header: decimals (0 to 5), the separator in force, the box's width.
    const int decimals = data[0] % 6;
    const QChar separator = (data[1] & 1) ? QLatin1Char(',') : QLatin1Char('.');
    r11::formatSettings().decimalSeparator = separator;
    r11::formatSettings().thousandSeparator = separator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    QApplication::clipboard()->clear();

    // One top-level window for the whole run (a platform window is costly); a new box per input.
    static QWidget *window = [] {
        auto *w = new QWidget;
        w->resize(300, 40);
        w->show();
        QApplication::setActiveWindow(w);
        return w;
    }();
    std::unique_ptr<NumericEdit> owned = std::make_unique<NumericEdit>(window);
    NumericEdit *edit = owned.get();
    edit->setDecimals(quint8(decimals));
    edit->resize(40 + data[2] % 200, 24);
    edit->show();
    edit->setFocus();
    QApplication::processEvents();

    for (size_t i = 3; i < size; ++i) {
        const Key &k = kKeys[data[i] % kKeyCount];
        const QString before = edit->text();
        QTest::keyClick(edit, k.key, k.modifiers);
        const QString after = edit->text();
        for (const QChar c : after)
            check(allowed(c, separator));
        check(!std::isnan(edit->value()));
        // A typed digit never pushes the decimals past Decimals.
        const qsizetype sep = after.indexOf(separator);
        if (k.text >= '0' && k.text <= '9' && sep >= 0 && after.size() > before.size())
            check(after.size() - sep - 1 <= decimals || before.indexOf(separator) < 0
                || before.size() - before.indexOf(separator) - 1 > decimals);
        check(!edit->paintedText().isEmpty());
    }
    owned.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

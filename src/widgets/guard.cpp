/*
 * Runs work and turns its exceptions into false: SilentAbort without a box, Error and
 * std::exception after showError; other thrown types pass through.
 */
#include "guard.h"

#include "base/errors.h"
#include "messages.h"

namespace r11::widgets {

bool guarded(const std::function<void()> &work, QWidget *parent)
{
    try {
        work();
        return true;
    } catch (const SilentAbort &) {
    } catch (const Error &e) {
        showError(e.message(), parent);
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()), parent);
    }
    return false;
}

} // namespace r11::widgets

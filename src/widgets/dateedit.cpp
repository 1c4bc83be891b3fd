#include "dateedit.h"

#include "base/formatsettings.h"
#include "messages.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace r11::widgets {

DateEdit::DateEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edit_ = new QLineEdit(this);
    edit_->setInputMask(QStringLiteral("99/99/9999;_"));
    button_ = new QToolButton(this);
    button_->setText(QStringLiteral("▾"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolTip(QStringLiteral("Calendário"));
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    edit_->installEventFilter(this);

    calendar_ = new QCalendarWidget(this);
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setGridVisible(true);
    // Portuguese like every other text of the library, whatever the host's
    // locale (often C): month and day names, weeks from Sunday to Saturday.
    // Week numbers count from Monday, so they are left out.
    calendar_->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    calendar_->setFirstDayOfWeek(Qt::Sunday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->hide();
    // A day is taken by a click, and by Return or Enter on the day the arrows chose.
    const auto take = [this](const QDate &d) {
        calendar_->hide();
        setDate(d);
        edit_->setFocus();
    };
    connect(calendar_, &QCalendarWidget::clicked, this, take);
    connect(calendar_, &QCalendarWidget::activated, this, take);
    connect(button_, &QToolButton::clicked, this, &DateEdit::showCalendar);
    connect(edit_, &QLineEdit::textChanged, this, [this] { emit dateChanged(date()); });
}

QString DateEdit::text() const
{
    // With an input mask, an untouched box reads back as its separators only.
    const QString shown = edit_->text();
    QString digits = shown;
    digits.remove(QLatin1Char('/')).remove(QLatin1Char(' '));
    return digits.isEmpty() ? QString() : shown;
}

QDate DateEdit::date() const
{
    const QString t = text();
    if (t.size() != 10)
        return {};
    return formatSettings().parseDate(t);
}

void DateEdit::setDate(const QDate &date)
{
    if (!date.isValid()) {
        clear();
        return;
    }
    edit_->setText(formatSettings().formatDate(date));
    lastValid_ = date;
}

void DateEdit::clear()
{
    edit_->clear();
    lastValid_ = QDate();
}

void DateEdit::checkLeftText()
{
    const QString typed = text();
    if (typed.isEmpty() || date().isValid()) {
        lastValid_ = date();
        return;
    }
    // The box goes back first, so nothing reads the refused text meanwhile.
    setDate(lastValid_);
    const QString back = lastValid_.isValid()
        ? QStringLiteral("A data volta a ser %1.").arg(formatSettings().formatDate(lastValid_))
        : QStringLiteral("A data fica em branco.");
    widgets::showWarning(QStringLiteral("%1 não é uma data válida. %2").arg(typed, back), window());
}

double DateEdit::value() const
{
    const QDate d = date();
    return d.isValid() ? double(QDate(1899, 12, 30).daysTo(d)) : 0.0;
}

void DateEdit::showCalendar()
{
    calendar_->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The focus leaves when it moves to another control (or is taken away); a
    // pop-up or another window taking it for a while keeps the box active.
    if (watched == edit_ && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            checkLeftText();
    }
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
            showCalendar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace r11::widgets

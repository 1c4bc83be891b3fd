#include "dateedit.h"

#include "base/formatsettings.h"

#include <QCalendarWidget>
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
    calendar_->hide();
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate &d) {
        calendar_->hide();
        setDate(d);
        edit_->setFocus();
    });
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
}

void DateEdit::clear()
{
    edit_->clear();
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
    calendar_->setFocus();
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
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

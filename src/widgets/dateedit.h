#pragma once
// A date box: typed through the mask __/__/____ in the library's short date
// format, with a calendar pop-up in Portuguese, and allowed to be empty. Its
// value is the date it shows, or no date when the text is empty. A text that
// is no date (31/02/2026, or only part of one) never stays once the focus
// leaves: a message says so and the box goes back to its last valid date.
#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace r11::widgets {

class DateEdit : public QWidget {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    QDate date() const; // invalid when empty or incomplete
    void setDate(const QDate &date); // an invalid date empties the box
    void clear();

    // The text the box shows, as typed ("" when empty, "__/__/____" never).
    QString text() const;
    // Days since 30/12/1899 of the date shown; 0 when there is none.
    double value() const;

    QLineEdit *lineEdit() const { return edit_; }
    QToolButton *calendarButton() const { return button_; }
    QCalendarWidget *calendar() const { return calendar_; }

    // Opens the calendar pop-up under the box (also Alt+Down in the box).
    void showCalendar();

signals:
    void dateChanged(const QDate &date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // On leaving the box: keeps a valid date or an empty box, refuses anything else.
    void checkLeftText();

    QLineEdit *edit_ = nullptr;
    QToolButton *button_ = nullptr;
    QCalendarWidget *calendar_ = nullptr;
    QDate lastValid_; // invalid: the box was empty
};

} // namespace r11::widgets

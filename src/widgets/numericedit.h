#pragma once
// A single-line box for one decimal number. Its face is Value, read from the
// text every time. Focused, it shows the number as plain editable text (fixed
// decimals, no thousands separators) and filters each typed character so that
// the text stays a number; unfocused, it paints the value itself, formatted,
// with thousands separators if asked. With a range set it refuses to give up
// the focus while the value lies outside it. Separators are the library's
// (r11::formatSettings()).
#include "controlevents.h"

#include <QLineEdit>
#include <functional>

namespace r11::widgets {

// Fixed format: optional minus, at least one integer digit, the decimal
// separator and exactly `decimals` digits (none when 0), rounded.
QString formatFixed(double value, int decimals);
// The same with the thousands separator between groups of three integer digits.
QString formatNumber(double value, int decimals);
// The value a text reads as: digits and the first decimal separator count,
// everything else is skipped; a leading "-" negates; no digit reads as 0.
double textToValue(const QString &text);

class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    // Runs when the focus tries to leave while the value lies outside the range.
    using OutOfRangeHandler = std::function<void()>;
    using KeyPressHandler = std::function<void(QChar &key)>;

    explicit NumericEdit(QWidget *parent = nullptr);

    Qt::Alignment valueAlignment() const { return alignment_; }
    void setValueAlignment(Qt::Alignment alignment);
    quint8 decimals() const { return decimals_; }
    void setDecimals(quint8 decimals);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }
    double minValue() const { return minValue_; }
    void setMinValue(double value) { minValue_ = value; }
    bool showSeparator() const { return showSeparator_; }
    void setShowSeparator(bool show);
    double value() const { return textToValue(text()); }
    void setValue(double value);
    OutOfRangeHandler outOfRangeHandler() const { return outOfRangeHandler_; }
    void setOutOfRangeHandler(OutOfRangeHandler handler) { outOfRangeHandler_ = std::move(handler); }
    // The control's own character-typed event: may change or cancel (0) the key.
    void setKeyPressHandler(KeyPressHandler handler) { keyPressHandler_ = std::move(handler); }

    // What the control paints while it does not have the focus.
    QString paintedText() const;
    // The width that shows and takes every number with as many digits as
    // `largest`, typed or painted, in the control's own font.
    int widthFor(double largest) const;

signals:
    void entered();
    void exited();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void filterKey(QChar &key);
    void toggleSign(QChar &key);
    void insertDecimalSeparator(QChar &key);
    void limitDecimals(QChar &key);
    bool valueInRange();
    struct Margins {
        int left;
        int top;
    };
    Margins innerMargins() const;

    // Where typed text goes: the start of the selection, or the caret.
    int insertionPoint() const;
    bool selectionCoversText() const;
    bool fitsWidth(const QString &text) const;
    void handOver(QKeyEvent *event, QChar typed, QChar key);

    Qt::Alignment alignment_ = Qt::AlignRight;
    quint8 decimals_ = 2;
    double maxValue_ = 0;
    double minValue_ = 0;
    bool showSeparator_ = true;
    OutOfRangeHandler outOfRangeHandler_;
    KeyPressHandler keyPressHandler_;

    FocusTracker focus_;
    bool clickSelectsAll_ = false;
};

} // namespace r11::widgets

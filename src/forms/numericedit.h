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

namespace r11::forms {

// Fixed format: optional minus, at least one integer digit, the decimal
// separator and exactly `decimals` digits (none when 0), rounded.
QString formatFixed(double value, int decimals);
// The same with the thousands separator between groups of three integer digits.
QString formatNumber(double value, int decimals);
// The value a text reads as: digits and the first decimal separator count,
// everything else is skipped; a leading "-" negates; no digit reads as 0.
double TextToValue(const QString &text);

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(QObject *sender)>;
    using KeyPressEvent = std::function<void(QObject *sender, QChar &key)>;

    explicit TNumEdit(QWidget *parent = nullptr);

    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);
    quint8 Decimals() const { return FDecimals; }
    void SetDecimals(quint8 decimals);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value) { FMaxValue = value; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double value) { FMinValue = value; }
    bool ShowSeparator() const { return FShowSeparator; }
    void SetShowSeparator(bool show);
    double Value() const { return TextToValue(text()); }
    void SetValue(double value);
    NotifyEvent OnOutOfRange() const { return FOnOutOfRange; }
    void SetOnOutOfRange(NotifyEvent handler) { FOnOutOfRange = std::move(handler); }
    // The control's own character-typed event: may change or cancel (0) the key.
    void SetOnKeyPress(KeyPressEvent handler) { FOnKeyPress = std::move(handler); }

    // What the control paints while it does not have the focus.
    QString paintedText() const;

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
    void FilterKey(QChar &key);
    void ToggleSign(QChar &key);
    void InsertDecimalSeparator(QChar &key);
    void LimitDecimals(QChar &key);
    bool ValueInRange();
    struct Margins {
        int left;
        int top;
    };
    Margins GetTextMargins() const;

    int selStart() const;
    bool selectionCoversText() const;
    bool fitsWidth(const QString &text) const;
    void handOver(QKeyEvent *event, QChar typed, QChar key);

    Qt::Alignment FAlignment = Qt::AlignRight;
    quint8 FDecimals = 2;
    double FMaxValue = 0;
    double FMinValue = 0;
    bool FShowSeparator = true;
    NotifyEvent FOnOutOfRange;
    KeyPressEvent FOnKeyPress;

    FocusTracker focus_;
    bool clickSelectsAll_ = false;
};

} // namespace r11::forms

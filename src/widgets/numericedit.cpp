#include "numericedit.h"

#include "base/formatsettings.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modifiedkeys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace r11::widgets {

namespace {

constexpr char16_t CtrlC = 3;
constexpr char16_t Backspace = 8;
constexpr char16_t CtrlV = 22;
constexpr char16_t CtrlX = 24;

QChar decimalSeparator()
{
    return formatSettings().decimalSeparator;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// QLineEdit keeps this many pixels between its contents rectangle and the text.
constexpr int lineEditTextMargin = 2;

// The character a key press types. Ctrl and a letter type its control code
// (Ctrl+C is 3, Ctrl+V 22, Ctrl+X 24), Backspace types 8. Keys that type
// nothing printable (arrows, Delete, Return, Escape) are no character: the
// line edit handles them as commands, untouched by the character steps.
QChar typedCharacter(const QKeyEvent *event)
{
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Backspace)
        return mods == Qt::NoModifier ? QChar(Backspace) : QChar();
    if (mods == Qt::ControlModifier && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return QChar(char16_t(event->key() - Qt::Key_A + 1));
    if (mods != Qt::NoModifier || event->text().isEmpty())
        return QChar();
    const QChar c = event->text().at(0);
    return c.isPrint() ? c : QChar();
}

} // namespace

QString formatFixed(double value, int decimals)
{
    QString s = QString::number(value, 'f', decimals);
    // A value that rounds to zero carries no sign.
    if (s.startsWith(QLatin1Char('-'))
        && std::none_of(s.cbegin(), s.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); }))
        s.remove(0, 1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s[dot] = decimalSeparator();
    return s;
}

QString formatNumber(double value, int decimals)
{
    QString s = formatFixed(value, decimals);
    qsizetype end = s.indexOf(decimalSeparator());
    if (end < 0)
        end = s.size();
    const qsizetype start = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = end - 3; i > start; i -= 3)
        s.insert(i, formatSettings().thousandSeparator);
    return s;
}

double textToValue(const QString &text)
{
    const QChar sep = decimalSeparator();
    QString acc = QStringLiteral("0");
    bool hasSeparator = false;
    for (const QChar c : text) {
        if (isDigit(c)) {
            acc += c;
        } else if (c == sep && !hasSeparator) {
            acc += QLatin1Char('.');
            hasSeparator = true;
        }
    }
    double value = acc.endsWith(QLatin1Char('.')) ? acc.chopped(1).toDouble() : acc.toDouble();
    if (acc != QLatin1String("0") && text.startsWith(QLatin1Char('-')))
        value = -value;
    return value + 0.0; // no negative zero
}

NumericEdit::NumericEdit(QWidget *parent) : QLineEdit(parent)
{
    QLineEdit::setAlignment(alignment_ | Qt::AlignVCenter);
}

void NumericEdit::setValueAlignment(Qt::Alignment alignment)
{
    alignment &= Qt::AlignHorizontal_Mask;
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    QLineEdit::setAlignment(alignment | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
}

void NumericEdit::setDecimals(quint8 decimals)
{
    decimals_ = decimals;
    setText(formatFixed(value(), decimals_));
    if (hasFocus())
        selectAll();
    update();
}

void NumericEdit::setShowSeparator(bool show)
{
    if (show == showSeparator_)
        return;
    showSeparator_ = show;
    update();
}

void NumericEdit::setValue(double value)
{
    setText(formatFixed(value, decimals_));
    if (hasFocus())
        selectAll();
    update();
}

QString NumericEdit::paintedText() const
{
    return showSeparator_ ? formatNumber(value(), decimals_) : formatFixed(value(), decimals_);
}

int NumericEdit::widthFor(double largest) const
{
    // Each digit measured as the widest one, so that any number of that many
    // digits fits, whichever digits it has.
    const QFontMetrics metrics(font());
    QChar widest = QLatin1Char('0');
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
            widest = QChar(d);
    auto widthOf = [&](QString text) {
        for (QChar &c : text)
            if (isDigit(c))
                c = widest;
        return metrics.horizontalAdvance(text);
    };
    const int text = std::max(widthOf(formatFixed(largest, decimals_)), widthOf(formatNumber(largest, decimals_)));
    // Around the text: the frame, the margins, and room for the caret after
    // the last digit, so that the line edit does not scroll its text.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int around = width() - area.width() + textMargins().left() + textMargins().right() + 2 * lineEditTextMargin
        + style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this) + 1;
    return text + around;
}

int NumericEdit::insertionPoint() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool NumericEdit::selectionCoversText() const
{
    return selectionLength() == text().length();
}

bool NumericEdit::event(QEvent *event)
{
    // Window shortcuts come before the box's own Ctrl keys, except the
    // clipboard ones that the character steps let through.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (mods == Qt::ControlModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z && key->key() != Qt::Key_C
            && key->key() != Qt::Key_V && key->key() != Qt::Key_X) {
            event->ignore();
            return false;
        }
    }
    return QLineEdit::event(event);
}

void NumericEdit::keyPressEvent(QKeyEvent *event)
{
    const QChar typed = typedCharacter(event);
    if (typed.isNull()) {
        if (refuseModifiedLetter(event))
            return;
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    QChar key = typed;
    if (keyPressHandler_ && !widgets::guarded([&] { keyPressHandler_(key); }, window()))
        return;
    if (!key.isNull())
        filterKey(key);
    if (key == QLatin1Char('-'))
        toggleSign(key);
    if (!key.isNull() && key == decimalSeparator())
        insertDecimalSeparator(key);
    if (!key.isNull())
        limitDecimals(key);
    if (!key.isNull())
        handOver(event, typed, key);
}

void NumericEdit::handOver(QKeyEvent *event, QChar typed, QChar key)
{
    const QString before = text();
    const int cursor = cursorPosition();
    const int selFrom = selectionStart();
    const int selLength = selectionLength();
    switch (key.unicode()) {
    case CtrlC: copy(); break;
    case CtrlV: paste(); break;
    case CtrlX: cut(); break;
    case Backspace: backspace(); break;
    default:
        if (key == typed) {
            QLineEdit::keyPressEvent(event);
        } else {
            QKeyEvent replaced(QEvent::KeyPress, event->key(), event->modifiers(), QString(key), event->isAutoRepeat(),
                ushort(event->count()));
            QLineEdit::keyPressEvent(&replaced);
        }
    }
    // The box does not scroll its text: what does not fit in its width is not taken.
    if (text().length() > before.length() && !fitsWidth(text())) {
        setText(before);
        if (selLength > 0)
            setSelection(selFrom, selLength);
        else
            setCursorPosition(cursor);
    }
}

bool NumericEdit::fitsWidth(const QString &candidate) const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int available = area.width() - textMargins().left() - textMargins().right() - 2 * lineEditTextMargin;
    return fontMetrics().horizontalAdvance(candidate) <= available;
}

void NumericEdit::filterKey(QChar &key)
{
    const QChar sep = decimalSeparator();
    if (key == QLatin1Char(',') || key == QLatin1Char('.'))
        key = sep;
    bool accepted = key == QChar(CtrlC) || key == QChar(Backspace) || key == QChar(CtrlV) || key == QChar(CtrlX)
        || key == QLatin1Char(',') || key == QLatin1Char('-') || key == QLatin1Char('.') || isDigit(key);
    // Nothing may be typed in front of the minus sign.
    if (accepted && value() < 0 && insertionPoint() == 0 && !hasSelectedText() && key != QLatin1Char('-'))
        accepted = false;
    if (accepted && key == sep && decimals_ == 0)
        accepted = false;
    if (!accepted) {
        widgets::beep();
        key = QChar();
    }
}

void NumericEdit::toggleSign(QChar &key)
{
    if (selectionCoversText())
        return; // the minus replaces the selection like any character
    const int caret = insertionPoint();
    const int length = text().length();
    const double current = value();
    if (current > 0)
        setText(QLatin1Char('-') + text());
    else if (current < 0)
        setText(text().mid(1));
    // Keep the caret on the same digit.
    setCursorPosition(caret + int(text().length()) - length);
    key = QChar();
}

void NumericEdit::insertDecimalSeparator(QChar &key)
{
    if (selectionCoversText())
        return;
    const qsizetype existing = text().indexOf(decimalSeparator());
    if (existing >= 0) {
        setCursorPosition(int(existing) + 1);
        key = QChar();
        return;
    }
    // Typed at the caret, the separator may leave at most Decimals digits after it.
    const int caret = insertionPoint();
    if (caret + decimals_ < text().length()) {
        setText(text().left(caret + decimals_));
        setCursorPosition(caret);
    }
}

void NumericEdit::limitDecimals(QChar &key)
{
    if (key == QChar(Backspace))
        return;
    const qsizetype sep = text().indexOf(decimalSeparator());
    const int caret = insertionPoint();
    if (sep < 0 || caret <= sep || text().length() - sep - 1 < decimals_ || hasSelectedText())
        return;
    if (caret < text().length()) {
        // Make room for the digit: the count of decimals stays at Decimals.
        // Clipboard keys pass as they are (copy and cut never change the text).
        if (isDigit(key)) {
            setText(text().left(text().length() - 1));
            setCursorPosition(caret);
        }
        return;
    }
    widgets::beep();
    key = QChar();
}

bool NumericEdit::valueInRange()
{
    if (minValue_ == 0 && maxValue_ == 0)
        return true;
    const double current = value();
    if (minValue_ <= current && current <= maxValue_)
        return true;
    if (outOfRangeHandler_)
        widgets::guarded(outOfRangeHandler_, window());
    else
        widgets::beep();
    selectAll();
    setFocus();
    selectAll();
    return false;
}

void NumericEdit::focusInEvent(QFocusEvent *event)
{
    if (!focus_.focusIn(event)) {
        QLineEdit::focusInEvent(event);
        return;
    }
    setText(formatFixed(value(), decimals_));
    QLineEdit::focusInEvent(event);
    clickSelectsAll_ = event->reason() == Qt::MouseFocusReason;
    emit entered();
    selectAll();
}

void NumericEdit::focusOutEvent(QFocusEvent *event)
{
    if (!focus_.focusOut(event)) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    if (!valueInRange())
        return; // the focus stays; no exit
    focus_.left();
    update();
    QLineEdit::focusOutEvent(event);
    emit exited();
}

void NumericEdit::mousePressEvent(QMouseEvent *event)
{
    const bool firstClick = clickSelectsAll_ && event->button() == Qt::LeftButton;
    clickSelectsAll_ = false;
    QLineEdit::mousePressEvent(event);
    if (firstClick)
        selectAll();
}

NumericEdit::Margins NumericEdit::innerMargins() const
{
    // Qt's line-edit frame is the three-dimensional one; there is no flat variant.
    const int inset = hasFrame() ? 1 : 0;
    return {textMargins().left() + lineEditTextMargin + inset, inset};
}

void NumericEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    panel.state &= ~QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    painter.fillRect(area, palette().brush(QPalette::Base));

    const QString shown = paintedText();
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(shown);
    const Margins margins = innerMargins();
    const int areaRight = area.left() + area.width(); // one past the last pixel
    int x = area.left() + margins.left;
    if (alignment_ & Qt::AlignRight)
        x = areaRight - textWidth - margins.left - 1;
    else if (alignment_ & Qt::AlignHCenter)
        x = (area.left() + areaRight - textWidth) / 2;
    // Centred in the height as the line edit centres it while focused, so that
    // the text stays where it is when the focus leaves.
    const QMargins text = textMargins();
    const int y = area.top() + text.top() + (area.height() - text.top() - text.bottom() - metrics.height() + 1) / 2;

    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setClipRect(area);
    painter.drawText(QPoint(x, y + metrics.ascent()), shown);
}

} // namespace r11::widgets

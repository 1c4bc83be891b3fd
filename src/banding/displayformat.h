#pragma once
// Display formats of data fields: numeric patterns such as "#,0.00;-#,0.00"
// (sections for positive; negative; zero values, '0' a required digit, '#' an
// optional one, ',' digit grouping, '.' the decimal point, anything else
// literal) and date patterns such as "dd/mm/yyyy" ('/' the date separator,
// 'mm' the month, 'nn' the minutes). Separators come from the library's format
// settings, so they are the workstation's.
#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

namespace r11::banding {

class DisplayFormat {
public:
    DisplayFormat() = default;
    explicit DisplayFormat(const QString &pattern);

    const QString &pattern() const { return pattern_; }
    bool isEmpty() const { return pattern_.isEmpty(); }

    // The value as text: formatted when the pattern fits its type, otherwise
    // the library's display text (r11::displayText).
    QString format(const QVariant &value) const;

private:
    struct Section {
        QString prefix;
        QString suffix;
        int minIntegerDigits = 0;
        int decimals = 0;
        int minDecimals = 0;
        bool grouping = false;
        bool hasDigits = false;
    };

    static Section parseSection(const QString &text);
    QString formatNumber(double value) const;
    static QString formatSection(const Section &s, double absValue);
    QString formatDate(const QDate &date, const QTime &time) const;

    QString pattern_;
    bool numeric_ = false;
    bool dated_ = false;
    std::vector<Section> sections_;
    QString qtDatePattern_;
    mutable QDate lastDate_;
    mutable QString lastDateText_;
};

} // namespace r11::banding

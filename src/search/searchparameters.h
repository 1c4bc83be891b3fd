#pragma once
// The record by which a form hands a SELECT statement and its options to the
// search dialog. The dialog resets it after every use (resetParameters).
#include <QString>
#include <QVariant>

namespace r11::search {

enum SearchStyle : quint8 { SingleField = 0, WordSearch = 1 };

struct SearchParameters {
    QString sql; // the caller's complete SELECT
    QVariant resultField = 1; // kept for callers; the key is always the column after SEL
    QVariant defaultField = 2; // entry of the search-column list preselected, from 1
    QVariant defaultOperator = 3; // entry of the operator list preselected, from 1 ("Contendo")
    QString activeFlagColumn; // upper-case name of the active-flag column; detected when empty
    SearchStyle style = WordSearch; // kept for callers; the word-search layout is always shown
    bool multiSelection = false; // tick column, bulk bar, list of ticked keys
};

} // namespace r11::search

#pragma once
// The record by which a form hands a SELECT statement and its options to the
// search dialog. The dialog resets it after every use (resetParameters).
#include <QString>
#include <QVariant>

namespace r11::search {

struct SearchParameters {
    QString sql; // the caller's complete SELECT
    QVariant defaultField = 2; // entry of the search-column list preselected, from 1
    QVariant defaultOperator = 3; // entry of the operator list preselected, from 1 ("Contendo")
    QString activeFlagColumn; // upper-case name of the active-flag column; detected when empty
    bool multiSelection = false; // tick column, bulk bar, list of ticked keys
};

} // namespace r11::search

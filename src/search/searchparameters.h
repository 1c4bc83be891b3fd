#pragma once
// The record by which a form hands a SELECT statement and its options to the
// search dialog. The dialog resets it after every use (InicializaParametros).
#include <QString>
#include <QVariant>

namespace r11::search {

enum pgStyle : quint8 { pgSingle = 0, pgWordSearch = 1 };

struct TParametrosPesquisa {
    QString Sql;                           // the caller's complete SELECT
    QVariant ResultField = 1;              // kept for callers; the key is always the column after SEL
    QVariant DefaultField = 2;             // entry of the search-column list preselected, from 1
    QVariant DefaultOperator = 3;          // entry of the operator list preselected, from 1 ("Contendo")
    QString nomeCampoAtivo;                // upper-case name of the active-flag column; detected when empty
    pgStyle Style = pgWordSearch;          // kept for callers; the word-search layout is always shown
    bool utilizaMultiplasSelecao = false;  // tick column, bulk bar, list of ticked keys
};

} // namespace r11::search

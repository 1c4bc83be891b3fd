#pragma once
// A plain SQLite file behind the dialog's connection for the generic
// statements: the dialog is the subject here, not the plant database. LIKE is
// made case-sensitive, as on the production server.
#include "data/connection.h"
#include "data/dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace r11::search::test {

struct CaseSensitiveSqlite : data::Dialect {
    void attach(QSqlDatabase &db, const QString &, const QString &) override
    {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA case_sensitive_like = ON"));
    }
    QString rewrite(const QString &sql) const override { return sql; }
};

// Each row is there for a case: 3 has no group (an empty "Contendo" drops it),
// 4 and 3 are inactive, 5 holds a single quote, 6 is in lower case.
inline const QStringList kProdutos = {
    QStringLiteral("CREATE TABLE PRODUTO (ID NUMBER(6,0), NOME VARCHAR2(40), GRUPO VARCHAR2(20), ATIVO NUMBER(1,0))"),
    QStringLiteral("INSERT INTO PRODUTO VALUES (1, 'Alcatra', 'Bovino', 1)"),
    QStringLiteral("INSERT INTO PRODUTO VALUES (2, 'Contrafilé', 'Bovino', 1)"),
    QStringLiteral("INSERT INTO PRODUTO VALUES (3, 'Costela', NULL, 0)"),
    QStringLiteral("INSERT INTO PRODUTO VALUES (4, 'Cupim', 'Bovino', 0)"),
    QStringLiteral("INSERT INTO PRODUTO VALUES (5, 'Pão D''Água', 'Padaria', 1)"),
    QStringLiteral("INSERT INTO PRODUTO VALUES (6, 'picanha', 'Bovino', 1)"),
    QStringLiteral("INSERT INTO PRODUTO VALUES (7, 'Fraldinha', 'Suíno', 1)"),
    QStringLiteral("INSERT INTO PRODUTO VALUES (8, 'Lagarto', 'Bovino', 1)"),
};

// The generic lookup: SEL, the key and two display columns (n = 4).
inline const QString kGeneric
    = QStringLiteral(R"(select 0 SEL, ID "Código", NOME "Nome", GRUPO "Grupo" from PRODUTO order by ID)");
// With the active flag as the last column (n = 3).
inline const QString kWithFlag
    = QStringLiteral(R"(select 0 SEL, ID "Código", NOME "Nome", ATIVO from PRODUTO order by ID)");
// Single-selection: no SEL, the key first.
inline const QString kSingle = QStringLiteral(R"(select ID "Código", NOME "Nome" from PRODUTO order by ID)");

class PlainDatabase {
    QTemporaryDir dir_;
    QString path_;

public:
    PlainDatabase()
    {
        data::setEmbeddedDialectFactory([] { return std::make_unique<CaseSensitiveSqlite>(); });
        path_ = dir_.filePath(QStringLiteral("lookup.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture-maker"));
            db.setDatabaseName(path_);
            db.open();
            for (const QString &s : kProdutos)
                QSqlQuery(db).exec(s);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture-maker"));
        connection.setParam(data::Connection::kDatabase, QStringLiteral("sqlite:") + path_);
        connection.setParam(data::Connection::kUserName, QStringLiteral("teste"));
        connection.setParam(data::Connection::kPassword, QStringLiteral("teste"));
        connection.open();
    }

    data::Connection connection;
};

} // namespace r11::search::test

#pragma once
// A plain SQLite file behind the connection, with an identity dialect: the
// data-layer tests are about the connection, statements and datasets, not
// about the plant database's login or rewriting.
#include "data/dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

struct PassThroughDialect : r11::data::Dialect {
    void attach(QSqlDatabase &, const QString &, const QString &) override {}
    QString rewrite(const QString &sql) const override { return sql; }
    QVariant bindValue(const QVariant &v) const override
    {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().startOfDay().toString(QLatin1String(r11::data::kCanonicalDateTimeFormat));
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QLatin1String(r11::data::kCanonicalDateTimeFormat));
        return v;
    }
};

inline void installPassThroughDialect()
{
    r11::data::setEmbeddedDialectFactory([] { return std::make_unique<PassThroughDialect>(); });
}

// Creates a database file with the given statements, outside the connection under test.
inline QString makeSqliteFile(const QTemporaryDir &dir, const QStringList &statements)
{
    const QString path = dir.filePath(QStringLiteral("plain.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture-maker"));
        db.setDatabaseName(path);
        db.open();
        for (const QString &s : statements)
            QSqlQuery(db).exec(s);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture-maker"));
    return path;
}

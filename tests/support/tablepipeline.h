/*
 * Replays rows held in memory as a forward cursor: first() rewinds, next() steps by one, and
 * value() reads the current row until eof() turns true.
 */
#pragma once
// A pipeline over rows written in the test itself.
#include "banding/pipeline.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

class TablePipeline : public r11::banding::Pipeline {
public:
    TablePipeline(const QStringList &columns, const QList<QVariantList> &rows) : columns_(columns), rows_(rows) {}

    void first() override { row_ = 0; }
    void next() override { ++row_; }
    bool eof() const override { return row_ >= rows_.size(); }
    int fieldIndex(const QString &name) const override
    {
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // rows_.at() needs a current row, so eof() must be false; a field outside the row, -1
    // included, gives an invalid QVariant.
    QVariant value(int field) const override { return rows_.at(row_).value(field); }

    QList<QVariantList> &rows() { return rows_; }

private:
    QStringList columns_;
    QList<QVariantList> rows_;
    qsizetype row_ = 0;
};

#pragma once
// The report engine's pipeline over an in-memory dataset: the report walks
// the dataset's own cursor, so a walk leaves it past the last row.
#include "banding/pipeline.h"
#include "data/dataset.h"

namespace r11::reports {

class DatasetPipeline : public banding::Pipeline {
public:
    explicit DatasetPipeline(data::Dataset *dataset = nullptr) : dataset_(dataset) {}

    void setDataset(data::Dataset *dataset) { dataset_ = dataset; }
    data::Dataset *dataset() const { return dataset_; }

    void first() override { source().first(); }
    void next() override { source().next(); }
    bool eof() const override { return !source().isOpen() || source().eof(); }
    int fieldIndex(const QString &name) const override { return source().indexOf(name); }
    QVariant value(int field) const override { return source().value(field); }

private:
    data::Dataset &source() const
    {
        if (!dataset_)
            throw Error(QStringLiteral("Pipeline sem conjunto de dados."));
        return *dataset_;
    }

    data::Dataset *dataset_;
};

} // namespace r11::reports

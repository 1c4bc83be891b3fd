#include "dialect.h"

namespace r11::data {

namespace {
DialectFactory &factory()
{
    static DialectFactory f;
    return f;
}
} // namespace

void setEmbeddedDialectFactory(DialectFactory f)
{
    factory() = std::move(f);
}
const DialectFactory &embeddedDialectFactory()
{
    return factory();
}

} // namespace r11::data

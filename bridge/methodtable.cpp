#include "methodtable.h"

namespace {

MethodTable buildMethodTable()
{
    MethodTable table;
    return table;
}

} // namespace

const MethodTable &methodTable()
{
    static const MethodTable table = buildMethodTable();
    return table;
}

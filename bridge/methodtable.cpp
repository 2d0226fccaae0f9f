#include "methodtable.h"

#include "hostara.h"

namespace {

MethodTable buildMethodTable()
{
    MethodTable table;
    table.insert(QStringLiteral("readLockCard"), &Hostara::handleReadLockCard);
    table.insert(QStringLiteral("writeLockCard"), &Hostara::handleWriteLockCard);
    table.insert(QStringLiteral("clearLockCard"), &Hostara::handleClearLockCard);
    table.insert(QStringLiteral("cancelLockCard"), &Hostara::handleCancelLockCard);
    return table;
}

} // namespace

const MethodTable &methodTable()
{
    static const MethodTable table = buildMethodTable();
    return table;
}

#include "methodtable.h"

#include "hostara.h"
#include "localstorage.h"

namespace {

MethodTable buildMethodTable()
{
    MethodTable table;
    table.insert(QStringLiteral("readLockCard"), &Hostara::handleReadLockCard);
    table.insert(QStringLiteral("writeLockCard"), &Hostara::handleWriteLockCard);
    table.insert(QStringLiteral("clearLockCard"), &Hostara::handleClearLockCard);
    table.insert(QStringLiteral("cancelLockCard"), &Hostara::handleCancelLockCard);
    table.insert(QStringLiteral("cardAuditTrail"), &Hostara::handleCardAuditTrail);
    table.insert(QStringLiteral("readIdCard"), &Hostara::handleReadIdCard);
    table.insert(QStringLiteral("otaRequest"), &Hostara::handleOtaRequest);
    table.insert(QStringLiteral("hardwareStatus"), &Hostara::handleHardwareStatus);
    table.insert(QStringLiteral("setLocalStorage"),
                 [](Hostara &, const QJsonObject &request) { handleLocalStorage(request); });
    return table;
}

} // namespace

const MethodTable &methodTable()
{
    static const MethodTable table = buildMethodTable();
    return table;
}

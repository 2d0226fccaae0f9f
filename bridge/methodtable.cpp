/*
 * Builds, once per process, the table from request method to Hostara handler. The four guest-card
 * methods are wrapped so a busy cursor shows for the whole handler call; the others are plain
 * member pointers, and setLocalStorage calls a free function and ignores the host.
 */
#include "methodtable.h"

#include "busycursor.h"
#include "hostara.h"
#include "localstorage.h"

namespace {

using Handler = void (Hostara::*)(const QJsonObject &);

// A guest-card handler holds the window for as long as the encoder's library (and, for some
// models, the lock cloud) takes.
MethodTable::mapped_type holdingTheWindow(Handler handler)
{
    // The member pointer is captured by value, and the BusyCursor lives until the member call
    // returns.
    return [handler](Hostara &host, const QJsonObject &request) {
        const BusyCursor busy;
        (host.*handler)(request);
    };
}

MethodTable buildMethodTable()
{
    MethodTable table;
    table.insert(QStringLiteral("readLockCard"), holdingTheWindow(&Hostara::handleReadLockCard));
    table.insert(QStringLiteral("writeLockCard"), holdingTheWindow(&Hostara::handleWriteLockCard));
    table.insert(QStringLiteral("clearLockCard"), holdingTheWindow(&Hostara::handleClearLockCard));
    table.insert(QStringLiteral("cancelLockCard"), holdingTheWindow(&Hostara::handleCancelLockCard));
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
    // The static is initialised on the first call only, and C++ makes that initialisation
    // thread-safe; later calls return the same table.
    static const MethodTable table = buildMethodTable();
    return table;
}

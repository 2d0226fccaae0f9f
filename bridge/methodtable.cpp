#include "methodtable.h"

#include "hostara.h"
#include "localstorage.h"

namespace {

MethodTable buildMethodTable()
{
    MethodTable table;
    table.insert(QStringLiteral("otaRequest"),
                 [](Hostara &host, const QJsonObject &request) { host.handleOtaRequest(request); });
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

// "hardwareStatus": what support staff need at a glance, whether each model's vendor library is
// installed and would serve its driver. Each library is loaded and released again; nothing in it
// is called, so no device is touched and no box is shown.
#include "hostara.h"

#include "driverfactory.h"
#include "librarycheck.h"
#include "staticdata.h"

#include <QJsonArray>

namespace {

template <typename Factory> void appendDrivers(QJsonArray &drivers, const QString &kind)
{
    QStringList keys = Factory::instance()->keys();
    keys.sort();
    for (const QString &key : keys) {
        const DriverLibrary &library = *Factory::instance()->library(key);
        const LibraryCheck check = checkLibrary(library);
        drivers.append(QJsonObject{
            {QStringLiteral("key"), key},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("library"), library.relativePath()},
            {QStringLiteral("present"), check.present},
            {QStringLiteral("loadable"), check.loadable},
            {QStringLiteral("missingExports"), QJsonArray::fromStringList(check.missingExports)},
            {QStringLiteral("error"), check.error.isEmpty() ? QJsonValue() : QJsonValue(check.error)},
        });
    }
}

} // namespace

void Hostara::handleHardwareStatus(const QJsonObject &request)
{
    Q_UNUSED(request)
    QJsonArray drivers;
    appendDrivers<LockFactory>(drivers, QStringLiteral("lock"));
    appendDrivers<IdCardFactory>(drivers, QStringLiteral("idcard"));
    const StaticData reload;
    const QString selected = StaticData::settingsMap.value(QStringLiteral("verKey"));
    sendReply({{QStringLiteral("method"), QStringLiteral("hardwareStatus")},
               {QStringLiteral("succeed"), true},
               {QStringLiteral("drivers"), drivers},
               {QStringLiteral("selectedIdCard"), selected.isEmpty() ? QJsonValue() : QJsonValue(selected)}});
}

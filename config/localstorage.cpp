#include "localstorage.h"

#include "applog.h"
#include "iniutf8codec.h"
#include "settingsfile.h"
#include "staticdata.h"

#include <QJsonDocument>
#include <QStringList>

namespace {

// The log is a plain file that support staff pass around; the login token stays out of it.
QJsonObject withTokenMasked(QJsonObject request)
{
    const QString token = QStringLiteral("token");
    if (request.contains(token))
        request.insert(token, QStringLiteral("***"));
    return request;
}

} // namespace

void handleLocalStorage(const QJsonObject &request)
{
    AppLog(QStringLiteral("[INFO] handleLocalStorage: ") +
           QString::fromUtf8(QJsonDocument(withTokenMasked(request)).toJson()));

    const auto settings = openSettingsFile();
    StaticData reload;

    const QStringList keys = {QStringLiteral("gcode"), QStringLiteral("hcode"), QStringLiteral("token"),
                              QStringLiteral("env")};
    settings->beginGroup(QStringLiteral("localStorage"));
    for (const QString &key : keys) {
        const QString value = storableText(request.value(key).toString());
        settings->setValue(key, value);
        StaticData::settingsMap.insert(key, value);
    }
    settings->endGroup();
    flushSettingsFile(*settings, QStringLiteral("handleLocalStorage"));
}

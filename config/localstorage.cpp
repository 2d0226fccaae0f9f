/*
 * Stores the page's four local-store keys in the "localStorage" group of the settings file and in
 * the in-memory snapshot. The request is logged with its credentials masked.
 */
#include "localstorage.h"

#include "applog.h"
#include "iniutf8codec.h"
#include "logmask.h"
#include "settingsfile.h"
#include "staticdata.h"

#include <QJsonDocument>
#include <QStringList>

void handleLocalStorage(const QJsonObject &request)
{
    // The log is a plain file that support staff pass around; the credentials stay out of it.
    AppLog(QStringLiteral("[INFO] handleLocalStorage: ") +
           maskCredentials(QString::fromUtf8(QJsonDocument(request).toJson())));

    const auto settings = openSettingsFile();
    // Constructing StaticData reloads the snapshot from disk first, so the inserts below win over
    // anything it read.
    StaticData reload;

    const QStringList keys = {QStringLiteral("gcode"), QStringLiteral("hcode"), QStringLiteral("token"),
                              QStringLiteral("env")};
    settings->beginGroup(QStringLiteral("localStorage"));
    for (const QString &key : keys) {
        // A missing or non-string key is stored as empty text, which overwrites any earlier value.
        const QString value = storableText(request.value(key).toString());
        settings->setValue(key, value);
        StaticData::settingsMap.insert(key, value);
    }
    settings->endGroup();
    flushSettingsFile(*settings, QStringLiteral("handleLocalStorage"));
}

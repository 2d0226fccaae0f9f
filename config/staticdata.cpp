/*
 * Refreshes the shared settingsMap from the settings file each time a StaticData is constructed;
 * the object itself holds nothing.
 */
#include "staticdata.h"

#include "settingsfile.h"

QMap<QString, QString> StaticData::settingsMap;

namespace {

void reloadGroup(QSettings &settings, const QString &group, const QStringList &keys)
{
    settings.beginGroup(group);
    // A key absent from the file becomes empty text, so all nine keys exist after a reload. Keys
    // share one map by bare name, so the same name in two groups would overwrite each other.
    for (const QString &key : keys)
        StaticData::settingsMap.insert(key, settings.value(key).toString());
    settings.endGroup();
}

} // namespace

StaticData::StaticData(QObject *parent) : QObject(parent)
{
    const auto settings = openSettingsFile();
    reloadGroup(*settings, QStringLiteral("idcard"),
                {QStringLiteral("verKey"), QStringLiteral("verName"), QStringLiteral("brandKey"),
                 QStringLiteral("brandName")});
    reloadGroup(*settings, QStringLiteral("style"), {QStringLiteral("skin")});
    reloadGroup(
        *settings, QStringLiteral("localStorage"),
        {QStringLiteral("gcode"), QStringLiteral("hcode"), QStringLiteral("token"), QStringLiteral("env")});
}

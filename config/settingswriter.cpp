/*
 * Writes one settings group, chosen by type, to the file and mirrors the same values into the
 * snapshot.
 */
#include "settingswriter.h"

#include "iniutf8codec.h"
#include "settingsfile.h"
#include "staticdata.h"

#include <QStringList>

namespace {

QStringList groupKeys(const QString &type)
{
    if (type == QLatin1String("style"))
        return {QStringLiteral("skin")};
    if (type == QLatin1String("idcard"))
        return {QStringLiteral("brandKey"), QStringLiteral("brandName"), QStringLiteral("verKey"),
                QStringLiteral("verName")};
    return {};
}

} // namespace

void updateSettingIni(const QString &type, const QMap<QString, QString> &keyValue)
{
    const auto settings = openSettingsFile();
    // Hand edits made since the last reload reach the snapshot before the new values land.
    StaticData reload;

    const QStringList keys = groupKeys(type);
    // An unknown type returns before any write, but only after the snapshot reload above has
    // already run.
    if (keys.isEmpty())
        return;
    settings->beginGroup(type);
    for (const QString &key : keys)
        settings->setValue(key, storableText(keyValue.value(key)));
    settings->endGroup();
    for (const QString &key : keys)
        StaticData::settingsMap.insert(key, storableText(keyValue.value(key)));
    // A failed flush is only logged, and the snapshot keeps the new values either way.
    flushSettingsFile(*settings, QStringLiteral("updateSettingIni"));
}

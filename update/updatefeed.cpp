/*
 * Reads one platform's entry out of the update feed's JSON into a plain struct.
 */
#include "updatefeed.h"

#include <QJsonDocument>
#include <QJsonObject>

UpdateFeedEntry readUpdateFeed(const QJsonDocument &document, const QString &platformKey)
{
    // Each `toObject()` gives an empty object when the key is missing or is not an object, so a
    // feed without "updates" or without this platform yields all-empty fields.
    const QJsonObject entry =
        document.object().value(QStringLiteral("updates")).toObject().value(platformKey).toObject();
    UpdateFeedEntry feed;
    feed.openUrl = entry.value(QStringLiteral("open-url")).toString();
    feed.changelog = entry.value(QStringLiteral("changelog")).toString();
    feed.downloadUrl = entry.value(QStringLiteral("download-url")).toString();
    feed.latestVersion = entry.value(QStringLiteral("latest-version")).toString();
    feed.sha256 = entry.value(QStringLiteral("sha256")).toString();
    feed.ed25519 = entry.value(QStringLiteral("ed25519")).toString();
    // Without the key, the optional stays empty so the caller keeps its own setting; a present
    // value that is not a bool reads as false.
    if (entry.contains(QStringLiteral("mandatory-update")))
        feed.mandatoryUpdate = entry.value(QStringLiteral("mandatory-update")).toBool();
    return feed;
}

// What the update feed says about one platform.
#pragma once

#include <QString>

#include <optional>

class QJsonDocument;

struct UpdateFeedEntry
{
    QString openUrl;
    QString changelog;
    QString downloadUrl;
    QString latestVersion;
    QString sha256;
    // Base64 of the publisher's Ed25519 signature of the installer.
    QString ed25519;
    // Absent when the feed leaves the checker's own setting alone.
    std::optional<bool> mandatoryUpdate;
};

// The entry under "updates" for platformKey; members the feed lacks or gives another type read
// as empty.
UpdateFeedEntry readUpdateFeed(const QJsonDocument &document, const QString &platformKey);

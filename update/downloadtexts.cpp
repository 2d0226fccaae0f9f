#include "downloadtexts.h"

#include <QCoreApplication>

namespace DownloadTexts {

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("Downloader", text);
}

} // namespace

QString size(qint64 bytes)
{
    if (bytes < 1024)
        return translate("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return translate("%1 KB").arg(bytes / 1024);
    return translate("%1 MB").arg(bytes / (1024 * 1024));
}

QString timeRemaining(double seconds)
{
    if (seconds > 7200) {
        const int hours = int(seconds / 3600 + 0.5);
        return hours > 1 ? translate("about %1 hours").arg(hours) : translate("about one hour");
    }
    if (seconds > 60) {
        const int minutes = int(seconds / 60 + 0.5);
        return minutes > 1 ? translate("%1 minutes").arg(minutes) : translate("1 minute");
    }
    const int whole = int(seconds + 0.5);
    return whole > 1 ? translate("%1 seconds").arg(whole) : translate("1 second");
}

QString timeRemainingLabel(qint64 received, qint64 total, quint32 elapsedSeconds)
{
    const qint64 speed = received / elapsedSeconds;
    const QString prefix = translate("Time remaining") + QStringLiteral(": ");
    if (speed <= 0)
        return prefix + translate("unknown");
    const qint64 remaining = qMax<qint64>(0, total - received) / speed;
    return prefix + timeRemaining(double(remaining));
}

} // namespace DownloadTexts

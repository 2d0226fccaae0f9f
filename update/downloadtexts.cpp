/*
 * Turns byte counts, durations and a byte rate into the download window's translated texts;
 * `timeRemainingLabel` derives a speed and feeds the result into `timeRemaining`.
 */
#include "downloadtexts.h"

#include <QCoreApplication>

namespace DownloadTexts {

namespace {

QString downloaderText(const char *text)
{
    // Every text is looked up in the "Downloader" context, the same context the QT_TRANSLATE_NOOP
    // markers name.
    return QCoreApplication::translate("Downloader", text);
}

} // namespace

QString size(qint64 bytes)
{
    // Integer division truncates: 1536 bytes reads "1 KB", and 1048576 reads "1 MB".
    if (bytes < 1024)
        return downloaderText(QT_TRANSLATE_NOOP("Downloader", "%1 bytes")).arg(bytes);
    if (bytes < 1024 * 1024)
        return downloaderText(QT_TRANSLATE_NOOP("Downloader", "%1 KB")).arg(bytes / 1024);
    return downloaderText(QT_TRANSLATE_NOOP("Downloader", "%1 MB")).arg(bytes / (1024 * 1024));
}

QString timeRemaining(double seconds)
{
    // Exactly 7200 seconds stays in the minutes branch and reads "120 minutes"; 7201 gives
    // int(2.0003 + 0.5) = 2 hours.
    if (seconds > 7200) {
        const int hours = int(seconds / 3600 + 0.5);
        return hours > 1 ? downloaderText(QT_TRANSLATE_NOOP("Downloader", "about %1 hours")).arg(hours)
                         : downloaderText(QT_TRANSLATE_NOOP("Downloader", "about one hour"));
    }
    if (seconds > 60) {
        // Rounds to the nearest minute: 90 seconds gives int(1.5 + 0.5) = 2 minutes; exactly 60
        // seconds falls through to "60 seconds".
        const int minutes = int(seconds / 60 + 0.5);
        return minutes > 1 ? downloaderText(QT_TRANSLATE_NOOP("Downloader", "%1 minutes")).arg(minutes)
                           : downloaderText(QT_TRANSLATE_NOOP("Downloader", "1 minute"));
    }
    const int whole = int(seconds + 0.5);
    return whole > 1 ? downloaderText(QT_TRANSLATE_NOOP("Downloader", "%1 seconds")).arg(whole)
                     : downloaderText(QT_TRANSLATE_NOOP("Downloader", "1 second"));
}

QString timeRemainingLabel(qint64 received, qint64 total, quint32 elapsedSeconds)
{
    // The speed is whole bytes per second, so fewer bytes than elapsed seconds gives 0, which
    // reads "unknown"; elapsedSeconds must not be 0.
    const qint64 speed = received / elapsedSeconds;
    const QString prefix =
        downloaderText(QT_TRANSLATE_NOOP("Downloader", "Time remaining")) + QStringLiteral(": ");
    if (speed <= 0)
        return prefix + downloaderText(QT_TRANSLATE_NOOP("Downloader", "unknown"));
    // Bytes beyond the total clamp to zero remaining. Example: 500 of 10500 bytes after 2 seconds
    // is 250 bytes/s, so 10000 / 250 = 40 seconds.
    const qint64 remaining = qMax<qint64>(0, total - received) / speed;
    return prefix + timeRemaining(double(remaining));
}

} // namespace DownloadTexts

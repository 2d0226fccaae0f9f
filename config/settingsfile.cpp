#include "settingsfile.h"

#include "applog.h"
#include "iniutf8codec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// Filling in Qt's lock file takes microseconds after creating it; an empty one older than this
// was left by a writer that died in between.
constexpr qint64 AbandonedLockAgeMs = 100;

// Qt waits 30 s for such a lock to turn stale, with the window frozen meanwhile.
void removeAbandonedLock()
{
    const QFileInfo lock(settingsFilePath() + QStringLiteral(".lock"));
    if (lock.exists() && lock.size() == 0 &&
        lock.lastModified().msecsTo(QDateTime::currentDateTime()) > AbandonedLockAgeMs)
        QFile::remove(lock.filePath());
}

} // namespace

QString settingsFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/localdata/setting.ini");
}

std::unique_ptr<QSettings> openSettingsFile()
{
    removeAbandonedLock();
    auto settings = std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
    settings->setIniCodec(iniUtf8Codec());
    // The file holds the page's login: a crash or power cut while writing must leave the old
    // file or the new one. Qt then writes a synced temporary file and renames it over the old
    // one, and refuses to fall back to rewriting the file in place.
    settings->setAtomicSyncRequired(true);
    return settings;
}

void flushSettingsFile(QSettings &settings, const QString &step)
{
    settings.sync();
    if (settings.status() != QSettings::NoError)
        AppLog(QStringLiteral("[ERROR] %1: Failed to write %2").arg(step, settings.fileName()));
}

/*
 * Keeps one Updater per feed URL in a single process-wide instance and forwards every query,
 * setting and check to the Updater for that URL. `m_urls` and `m_updaters` are parallel lists: the
 * same index holds a URL and its checker. Each Updater's three signals are re-emitted by the
 * manager, so listeners connect once, to the manager, for all feeds.
 */
#include "updatemanager.h"

#include "updater.h"

UpdateManager *UpdateManager::getInstance()
{
    // A function-local static is built on the first call and destroyed at process exit.
    static UpdateManager instance;
    return &instance;
}

// Runs at process end, when no event loop will delete the checkers any more; the system
// releases what is left.
UpdateManager::~UpdateManager()
{
    for (Updater *updater : qAsConst(m_updaters))
        updater->deleteLater();
    m_updaters.clear();
    m_urls.clear();
}

Updater *UpdateManager::getUpdater(const QString &url)
{
    // This is a linear search on the exact string, so two spellings of the same address get
    // separate checkers.
    int index = m_urls.indexOf(url);
    if (index < 0) {
        // The checker is created without a parent; the manager's lists are all that keep track of
        // it.
        auto *updater = new Updater;
        updater->setUrl(url);
        m_urls.append(url);
        m_updaters.append(updater);
        // The signals carry the checker's current URL, which a redirect may have changed from the
        // key it was stored under.
        connect(updater, &Updater::checkingFinished, this, &UpdateManager::checkingFinished);
        connect(updater, &Updater::downloadFinished, this, &UpdateManager::downloadFinished);
        connect(updater, &Updater::appcastDownloaded, this, &UpdateManager::appcastDownloaded);
        // The new pair was appended to both lists at once, so the last index of `m_urls` is the
        // last index of `m_updaters` too.
        index = m_urls.size() - 1;
    }
    return m_updaters.at(index);
}

QString UpdateManager::getOpenUrl(const QString &url)
{
    // Every getter and setter goes through `getUpdater`, so even reading a value for an unknown
    // URL creates and wires up a checker for it.
    return getUpdater(url)->openUrl();
}
QString UpdateManager::getChangelog(const QString &url)
{
    return getUpdater(url)->changelog();
}
QString UpdateManager::getModuleName(const QString &url)
{
    return getUpdater(url)->moduleName();
}
QString UpdateManager::getDownloadUrl(const QString &url)
{
    return getUpdater(url)->downloadUrl();
}
QString UpdateManager::getPlatformKey(const QString &url)
{
    return getUpdater(url)->platformKey();
}
QString UpdateManager::getModuleVersion(const QString &url)
{
    return getUpdater(url)->moduleVersion();
}
QString UpdateManager::getLatestVersion(const QString &url)
{
    return getUpdater(url)->latestVersion();
}
QString UpdateManager::getUserAgentString(const QString &url)
{
    return getUpdater(url)->userAgentString();
}
QString UpdateManager::getDownloadDir(const QString &url)
{
    // The download directory is held by the checker's Downloader, and this reads it back from
    // there.
    return getUpdater(url)->downloadDir();
}
QString UpdateManager::getDownloadUserName(const QString &url)
{
    return getUpdater(url)->downloadUserName();
}
QString UpdateManager::getDownloadPassword(const QString &url)
{
    return getUpdater(url)->downloadPassword();
}
bool UpdateManager::getNotifyOnUpdate(const QString &url)
{
    return getUpdater(url)->notifyOnUpdate();
}
bool UpdateManager::getNotifyOnFinish(const QString &url)
{
    return getUpdater(url)->notifyOnFinish();
}
bool UpdateManager::getUpdateAvailable(const QString &url)
{
    return getUpdater(url)->updateAvailable();
}
bool UpdateManager::getDownloaderEnabled(const QString &url)
{
    return getUpdater(url)->downloaderEnabled();
}
bool UpdateManager::getMandatoryUpdate(const QString &url)
{
    return getUpdater(url)->mandatoryUpdate();
}
bool UpdateManager::usesCustomAppcast(const QString &url)
{
    return getUpdater(url)->customAppcast();
}
bool UpdateManager::usesCustomInstallProcedures(const QString &url)
{
    return getUpdater(url)->useCustomInstallProcedures();
}

// Only sends the request; the outcome arrives later through `checkingFinished`, and through
// `appcastDownloaded` when the custom appcast is on.
void UpdateManager::checkForUpdates(const QString &url)
{
    getUpdater(url)->checkForUpdates();
}
void UpdateManager::setDownloadDir(const QString &url, const QString &dir)
{
    getUpdater(url)->setDownloadDir(dir);
}
void UpdateManager::setModuleName(const QString &url, const QString &name)
{
    getUpdater(url)->setModuleName(name);
}
void UpdateManager::setNotifyOnUpdate(const QString &url, bool notify)
{
    getUpdater(url)->setNotifyOnUpdate(notify);
}
void UpdateManager::setNotifyOnFinish(const QString &url, bool notify)
{
    getUpdater(url)->setNotifyOnFinish(notify);
}
void UpdateManager::setPlatformKey(const QString &url, const QString &platform)
{
    getUpdater(url)->setPlatformKey(platform);
}
void UpdateManager::setModuleVersion(const QString &url, const QString &version)
{
    getUpdater(url)->setModuleVersion(version);
}
void UpdateManager::setDownloaderEnabled(const QString &url, bool enabled)
{
    getUpdater(url)->setDownloaderEnabled(enabled);
}
void UpdateManager::setUserAgentString(const QString &url, const QString &agent)
{
    getUpdater(url)->setUserAgentString(agent);
}
void UpdateManager::setUseCustomAppcast(const QString &url, bool customAppcast)
{
    getUpdater(url)->setUseCustomAppcast(customAppcast);
}
void UpdateManager::setUseCustomInstallProcedures(const QString &url, bool custom)
{
    // The install-procedure flag is stored on the checker's Downloader, not on the checker itself.
    getUpdater(url)->setUseCustomInstallProcedures(custom);
}
void UpdateManager::setMandatoryUpdate(const QString &url, bool mandatory_update)
{
    getUpdater(url)->setMandatoryUpdate(mandatory_update);
}
void UpdateManager::setDownloadUserName(const QString &url, const QString &userName)
{
    getUpdater(url)->setDownloadUserName(userName);
}
void UpdateManager::setDownloadPassword(const QString &url, const QString &password)
{
    // The user name and password are written into the download address only when a download
    // starts.
    getUpdater(url)->setDownloadPassword(password);
}

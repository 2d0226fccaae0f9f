// The process-wide entry to self-update: one checker per feed URL, every call keyed by the URL.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Only pointers to Updater appear here, so the forward declaration is enough.
class Updater;

class UpdateManager : public QObject
{
    Q_OBJECT
public:
    // Always returns the same instance; the constructor is private, so this is the only way to
    // obtain one.
    static UpdateManager *getInstance();
    // Schedules deletion of each checker and empties both lists.
    ~UpdateManager() override;

    QString getOpenUrl(const QString &url);
    QString getChangelog(const QString &url);
    QString getModuleName(const QString &url);
    QString getDownloadUrl(const QString &url);
    QString getPlatformKey(const QString &url);
    QString getModuleVersion(const QString &url);
    QString getLatestVersion(const QString &url);
    QString getUserAgentString(const QString &url);
    QString getDownloadDir(const QString &url);
    QString getDownloadUserName(const QString &url);
    QString getDownloadPassword(const QString &url);
    bool getNotifyOnUpdate(const QString &url);
    bool getNotifyOnFinish(const QString &url);
    bool getUpdateAvailable(const QString &url);
    bool getDownloaderEnabled(const QString &url);
    bool getMandatoryUpdate(const QString &url);
    bool usesCustomAppcast(const QString &url);
    bool usesCustomInstallProcedures(const QString &url);

    // The checker for `url`, created on first use.
    Updater *getUpdater(const QString &url);

signals:
    // Re-emitted from whichever checker finished; the argument is that checker's current URL.
    void checkingFinished(const QString &url);
    // Passed on from a checker, which receives it from its Downloader.
    void downloadFinished(const QString &url, const QString &filepath);
    // Passed on from a checker running with the custom appcast on, with the raw feed body.
    void appcastDownloaded(const QString &url, const QByteArray &data);

public slots:
    void checkForUpdates(const QString &url);
    void setDownloadDir(const QString &url, const QString &dir);
    void setModuleName(const QString &url, const QString &name);
    void setNotifyOnUpdate(const QString &url, bool notify);
    void setNotifyOnFinish(const QString &url, bool notify);
    void setPlatformKey(const QString &url, const QString &platform);
    void setModuleVersion(const QString &url, const QString &version);
    void setDownloaderEnabled(const QString &url, bool enabled);
    void setUserAgentString(const QString &url, const QString &agent);
    void setUseCustomAppcast(const QString &url, bool customAppcast);
    void setUseCustomInstallProcedures(const QString &url, bool custom);
    void setMandatoryUpdate(const QString &url, bool mandatory_update);
    void setDownloadUserName(const QString &url, const QString &userName);
    void setDownloadPassword(const QString &url, const QString &password);

private:
    // Private and defaulted, so `getInstance` alone creates the manager.
    UpdateManager() = default;

    // Index-aligned with `m_updaters`: entry i is the feed URL of checker i.
    QList<QString> m_urls;
    // Checkers created by `getUpdater`, in creation order.
    QList<Updater *> m_updaters;
};

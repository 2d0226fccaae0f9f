// Checks one update feed for a newer version, asks the operator and hands the download over.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class Downloader;
class QJsonDocument;
class QNetworkAccessManager;
class QNetworkReply;

class Updater : public QObject
{
    Q_OBJECT
public:
    Updater();
    ~Updater() override;

    QString url() const { return m_url; }
    QString openUrl() const { return m_openUrl; }
    QString changelog() const { return m_changelog; }
    QString moduleName() const { return m_moduleName; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString platformKey() const { return m_platformKey; }
    QString moduleVersion() const { return m_moduleVersion; }
    QString latestVersion() const { return m_latestVersion; }
    QString userAgentString() const { return m_userAgentString; }
    QString downloadUserName() const { return m_downloadUserName; }
    QString downloadPassword() const { return m_downloadPassword; }
    QString sha256() const { return m_sha256; }
    QString ed25519() const { return m_ed25519; }
    QString downloadDir() const;
    bool customAppcast() const { return m_useCustomAppcast; }
    bool notifyOnUpdate() const { return m_notifyOnUpdate; }
    bool notifyOnFinish() const { return m_notifyOnFinish; }
    bool updateAvailable() const { return m_updateAvailable; }
    bool downloaderEnabled() const { return m_downloaderEnabled; }
    bool mandatoryUpdate() const { return m_mandatoryUpdate; }
    bool useCustomInstallProcedures() const;
    // The Downloader stays owned by this checker; the pointer is valid only while the checker
    // exists.
    Downloader *downloader() const { return m_downloader.get(); }

signals:
    // Emitted once per check, after success or failure alike, with `m_url`.
    void checkingFinished(const QString &url);
    void downloadFinished(const QString &url, const QString &filepath);
    // Emitted only when the custom appcast is on, carrying the unparsed feed body.
    void appcastDownloaded(const QString &url, const QByteArray &data);

public slots:
    // Asynchronous; the result is handled in `onReply`.
    void checkForUpdates();
    void setUrl(const QString &url);
    void setDownloadDir(const QString &dir);
    void setModuleName(const QString &name);
    void setNotifyOnUpdate(bool notify);
    void setNotifyOnFinish(bool notify);
    void setPlatformKey(const QString &platformKey);
    void setModuleVersion(const QString &version);
    void setDownloaderEnabled(bool enabled);
    void setUserAgentString(const QString &agent);
    void setUseCustomAppcast(bool customAppcast);
    void setUseCustomInstallProcedures(bool custom);
    void setMandatoryUpdate(bool mandatory_update);
    void setDownloadUserName(const QString &userName);
    void setDownloadPassword(const QString &password);

private slots:
    // Receives every reply from `m_manager`.
    void onReply(QNetworkReply *reply);
    // Stores the result and decides which message, if any, the operator sees.
    void setUpdateAvailable(bool available);

private:
    void readFeed(const QJsonDocument &document);
    void reportUpToDate();
    void reportCheckFailed(const QString &reason);
    void offerUpdate();
    void startDownload();

    // The feed address, replaced by the final address when the request was redirected.
    QString m_url;
    QString m_userAgentString;
    bool m_useCustomAppcast = false;
    // By default an available update is offered, but "up to date" and failures are reported only
    // when `m_notifyOnFinish` is set.
    bool m_notifyOnUpdate = true;
    bool m_notifyOnFinish = false;
    bool m_updateAvailable = false;
    // When no open-url is given, true downloads in the program and false opens the download URL in
    // the browser.
    bool m_downloaderEnabled = true;
    // Set by the caller and overridden by the feed whenever the feed names the flag.
    bool m_mandatoryUpdate = false;
    // From the feed; when it is non-empty it wins over both ways of downloading.
    QString m_openUrl;
    // Selects the entry under "updates" in the feed.
    QString m_platformKey;
    QString m_changelog;
    QString m_moduleName;
    QString m_downloadUrl;
    // Compared with `m_latestVersion` to decide whether an update is available.
    QString m_moduleVersion;
    QString m_latestVersion;
    QString m_downloadUserName;
    QString m_downloadPassword;
    // The checksum and signature from the feed, handed to the Downloader by `startDownload`.
    QString m_sha256;
    QString m_ed25519;
    // Owned; its user agent, directory and install-procedure flag are set through this checker.
    std::unique_ptr<Downloader> m_downloader;
    // Owned; shared by every check of this feed.
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

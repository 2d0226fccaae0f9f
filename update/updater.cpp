/*
 * Fetches one update feed, reads this platform's entry, compares its version with the running one
 * and talks to the operator about the result. `checkForUpdates` sends the request and `onReply`
 * handles the answer: failures, a raw custom appcast or the parsed feed. When an update is
 * accepted, control goes to a web page or to the owned Downloader, which is handed the feed's
 * checksum and signature. Every path through `onReply` emits `checkingFinished` exactly once.
 */
#include "updater.h"

#include "applicationquit.h"
#include "downloader.h"
#include "operatormessage.h"
#include "updatefeed.h"
#include "version.h"
#include "versioncompare.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

// Windows answers the application version from the executable's version resource; here the
// compiled-in project version stands in for it.
QString applicationVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(HOSTARA_VERSION) : version;
}

} // namespace

// The user agent, module name and version default to the application's own name and version, and
// the platform key defaults to "windows".
Updater::Updater()
    : m_userAgentString(
          QStringLiteral("%1/%2 (Qt)").arg(QCoreApplication::applicationName(), applicationVersion())),
      m_platformKey(QStringLiteral("windows")), m_moduleName(QCoreApplication::applicationName()),
      m_moduleVersion(applicationVersion()), m_downloader(new Downloader),
      m_manager(new QNetworkAccessManager)
{
    // The Downloader gets the same user agent from the start; `setUserAgentString` keeps the two
    // in step afterwards.
    m_downloader->setUserAgentString(m_userAgentString);
    connect(m_downloader.get(), &Downloader::downloadFinished, this, &Updater::downloadFinished);
    // Every reply of this manager lands in `onReply`, so the manager is used for feed requests
    // only.
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, &Updater::onReply);
}

Updater::~Updater() = default;

QString Updater::downloadDir() const
{
    return m_downloader->downloadDir();
}

bool Updater::useCustomInstallProcedures() const
{
    return m_downloader->useCustomInstallProcedures();
}

void Updater::checkForUpdates()
{
    QNetworkRequest request{QUrl(m_url)};
    // Redirects are followed automatically unless they lead from HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!m_userAgentString.isEmpty())
        request.setRawHeader("User-Agent", m_userAgentString.toUtf8());
    m_manager->get(request);
}

void Updater::onReply(QNetworkReply *reply)
{
    // Deletion is deferred, so the reply stays usable for the rest of this slot.
    reply->deleteLater();
    // The network manager follows redirects itself, within the redirect policy; the checker
    // keeps the address it ended up at.
    if (reply->url() != reply->request().url())
        m_url = reply->url().toString();

    // A network error goes through `reportCheckFailed`, so it is never reported as "up to date".
    if (reply->error() != QNetworkReply::NoError) {
        reportCheckFailed(reply->errorString());
        emit checkingFinished(m_url);
        return;
    }
    const QByteArray body = reply->readAll();
    // With the custom appcast on, the body is passed on unparsed and no version comparison runs,
    // so `m_updateAvailable` keeps its previous value.
    if (m_useCustomAppcast) {
        emit appcastDownloaded(m_url, body);
        emit checkingFinished(m_url);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // `fromJson` returns a null document on any parse error; `parseError` then holds the reason
    // and the byte offset.
    if (document.isNull()) {
        reportCheckFailed(tr("The update feed is not valid JSON: %1 at offset %2.")
                              .arg(parseError.errorString())
                              .arg(parseError.offset));
        emit checkingFinished(m_url);
        return;
    }
    readFeed(document);
    // True only when the feed's version is strictly newer. A feed with no version gives "", which
    // reads as 0 and so is never newer than, say, "1.0".
    setUpdateAvailable(UpdateVersion::compare(m_latestVersion, m_moduleVersion));
    emit checkingFinished(m_url);
}

void Updater::readFeed(const QJsonDocument &document)
{
    const UpdateFeedEntry entry = readUpdateFeed(document, m_platformKey);
    m_openUrl = entry.openUrl;
    m_changelog = entry.changelog;
    m_downloadUrl = entry.downloadUrl;
    m_latestVersion = entry.latestVersion;
    m_sha256 = entry.sha256;
    m_ed25519 = entry.ed25519;
    // Only a feed that names the flag overrides the value set through `setMandatoryUpdate`.
    if (entry.mandatoryUpdate)
        m_mandatoryUpdate = *entry.mandatoryUpdate;
}

void Updater::setUpdateAvailable(bool available)
{
    m_updateAvailable = available;
    // With no update, the operator hears about it only when `m_notifyOnFinish` is set; otherwise
    // the check ends silently.
    if (!available) {
        if (m_notifyOnFinish)
            reportUpToDate();
        return;
    }
    // Either flag is enough to offer an available update.
    if (m_notifyOnUpdate || m_notifyOnFinish)
        offerUpdate();
}

// The boxes carry the program's name as their title; an empty one would leave the task bar with
// the executable's name.
void Updater::reportUpToDate()
{
    const QString text = QStringLiteral("<h3>") +
                         tr("Congratulations! You are running the latest version of %1").arg(m_moduleName) +
                         QStringLiteral("</h3>");
    OperatorMessage::ask({OperatorMessage::Kind::Information, m_moduleName, text, QMessageBox::Close,
                          tr("No updates are available for the moment"), Qt::RichText},
                         QMessageBox::Close);
}

// A check that never reached the feed must not pass for "up to date": the operator who asked
// would stop looking for an update that may be waiting.
void Updater::reportCheckFailed(const QString &reason)
{
    m_updateAvailable = false;
    if (!m_notifyOnFinish)
        return;
    const QString text = QStringLiteral("<h3>") + tr("Could not check for updates of %1").arg(m_moduleName) +
                         QStringLiteral("</h3>");
    OperatorMessage::ask(
        {OperatorMessage::Kind::Information, m_moduleName, text, QMessageBox::Close, reason, Qt::RichText},
        QMessageBox::Close);
}

void Updater::offerUpdate()
{
    QString informative = m_mandatoryUpdate ? tr("Would you like to download the update now?<br />This is a "
                                                 "mandatory update, exiting now will close the application.")
                                            : tr("Would you like to download the update now?");
    informative += QStringLiteral("<br/><br/>");
    if (!m_changelog.isEmpty())
        informative += tr("<strong>Change log:</strong><br/>%1").arg(m_changelog);
    const QString text = QStringLiteral("<h3>") +
                         tr("Version %1 of %2 has been released!").arg(m_latestVersion, m_moduleName) +
                         QStringLiteral("</h3>");

    // Yes is the default button of the question.
    const auto answer = OperatorMessage::ask({OperatorMessage::Kind::Information, m_moduleName, text,
                                              QMessageBox::Yes | QMessageBox::No, informative, Qt::RichText},
                                             QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        // Turning down a mandatory update requests that the application quit, as the question
        // warned.
        if (m_mandatoryUpdate)
            ApplicationQuit::request();
        return;
    }
    // The order of precedence is the feed's open-url, then the built-in Downloader, then opening
    // the download URL itself.
    if (!m_openUrl.isEmpty())
        QDesktopServices::openUrl(QUrl(m_openUrl));
    else if (m_downloaderEnabled)
        startDownload();
    else
        QDesktopServices::openUrl(QUrl(m_downloadUrl));
}

void Updater::startDownload()
{
    m_downloader->setUrlId(m_url);
    // The file name is everything after the last '/' of the download URL: ".../files/setup.exe"
    // gives "setup.exe".
    m_downloader->setFileName(m_downloadUrl.split(QLatin1Char('/')).last());
    m_downloader->setMandatoryUpdate(m_mandatoryUpdate);
    // An empty SHA-256 from the feed is passed on as it is, which the Downloader treats as
    // accepting any file.
    m_downloader->setExpectedSha256(m_sha256);
    m_downloader->setExpectedSignature(m_ed25519);

    QUrl address(m_downloadUrl);
    // DecodedMode takes the text literally, so characters such as '@' or ':' in a credential are
    // encoded by QUrl rather than read as URL syntax.
    if (!m_downloadUserName.isEmpty())
        address.setUserName(m_downloadUserName, QUrl::DecodedMode);
    if (!m_downloadPassword.isEmpty())
        address.setPassword(m_downloadPassword, QUrl::DecodedMode);
    m_downloader->startDownload(address);
}

void Updater::setUrl(const QString &url)
{
    m_url = url;
}

void Updater::setDownloadDir(const QString &dir)
{
    // The directory lives only in the Downloader, which is why `downloadDir()` reads it from
    // there.
    m_downloader->setDownloadDir(dir);
}

void Updater::setModuleName(const QString &name)
{
    m_moduleName = name;
}

void Updater::setNotifyOnUpdate(bool notify)
{
    m_notifyOnUpdate = notify;
}

void Updater::setNotifyOnFinish(bool notify)
{
    m_notifyOnFinish = notify;
}

void Updater::setPlatformKey(const QString &platformKey)
{
    m_platformKey = platformKey;
}

void Updater::setModuleVersion(const QString &version)
{
    m_moduleVersion = version;
}

void Updater::setDownloaderEnabled(bool enabled)
{
    m_downloaderEnabled = enabled;
}

void Updater::setUserAgentString(const QString &agent)
{
    m_userAgentString = agent;
    // Updates the stored value used on feed requests and forwards it to the Downloader.
    m_downloader->setUserAgentString(agent);
}

void Updater::setUseCustomAppcast(bool customAppcast)
{
    m_useCustomAppcast = customAppcast;
}

void Updater::setUseCustomInstallProcedures(bool custom)
{
    // Stored only in the Downloader; `useCustomInstallProcedures()` reads it back from there.
    m_downloader->setUseCustomInstallProcedures(custom);
}

void Updater::setMandatoryUpdate(bool mandatory_update)
{
    m_mandatoryUpdate = mandatory_update;
}

void Updater::setDownloadUserName(const QString &userName)
{
    m_downloadUserName = userName;
}

void Updater::setDownloadPassword(const QString &password)
{
    m_downloadPassword = password;
}

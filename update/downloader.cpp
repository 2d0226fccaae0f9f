#include "downloader.h"

#include "applicationquit.h"
#include "applog.h"
#include "authenticatedialog.h"
#include "contentdisposition.h"
#include "deployment.h"
#include "downloadtexts.h"
#include "operatormessage.h"
#include "ui_downloader.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QWindow>
#include <QtConcurrent>

#include <algorithm>

namespace {

const int transferTimeoutMs = 10000;
// The program's own icon, where the program has its chrome resources.
const QString programIcon = QStringLiteral(":/frameless_images/varnel.png");
// Dark red on pale red reads as a failure, and reads at all, in every theme.
const QString failureStyle = QStringLiteral("QLabel{color:#9b0000; background-color:#fde8e8; "
                                            "border:1px solid #d08080; border-radius:3px; padding:2px 4px;}");

quint32 secondsSinceEpoch()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

} // namespace

Downloader::Downloader(QWidget *parent)
    : QWidget(parent), m_downloadDir(QDir::homePath() + QStringLiteral("/Downloads/")),
      m_fileName(downloadFileName(QString())), m_ui(new Ui::Downloader),
      m_publicKey(Deployment::updatePublicKey()), m_manager(new QNetworkAccessManager)
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    m_ui->openButton->setEnabled(false);
    m_ui->openButton->hide();
    connect(m_ui->stopButton, &QPushButton::clicked, this, &Downloader::cancelDownload);
    connect(m_ui->openButton, &QPushButton::clicked, this, &Downloader::installUpdate);
    connect(m_manager.get(), &QNetworkAccessManager::authenticationRequired, this, &Downloader::authenticate);

    const QPixmap icon(programIcon);
    if (icon.isNull())
        m_ui->updater_icon->hide();
    else
        m_ui->updater_icon->setPixmap(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_ui->updater_icon->setAlignment(Qt::AlignCenter);

    setFixedSize(minimumSizeHint());
}

Downloader::~Downloader() = default;

void Downloader::setDownloadDir(const QString &downloadDir)
{
    if (m_downloadDir.absolutePath() != downloadDir)
        m_downloadDir = QDir(downloadDir);
}

QString Downloader::downloadDir() const
{
    return m_downloadDir.absolutePath();
}

bool Downloader::isDownloading() const
{
    return (m_reply && !m_reply->isFinished()) || m_signatureCheck;
}

void Downloader::setExpectedSha256(const QString &sha256)
{
    m_expectedSha256 = sha256.trimmed().toLower();
}

void Downloader::setExpectedSignature(const QString &ed25519)
{
    m_expectedSignature = ed25519;
}

void Downloader::setUrlId(const QString &url)
{
    m_urlId = url;
}

void Downloader::setFileName(const QString &file)
{
    m_fileName = downloadFileName(file);
}

void Downloader::setUserAgentString(const QString &agent)
{
    m_userAgentString = agent;
}

void Downloader::setUseCustomInstallProcedures(bool custom)
{
    m_useCustomInstallProcedures = custom;
}

void Downloader::setMandatoryUpdate(bool mandatory_update)
{
    m_mandatoryUpdate = mandatory_update;
}

void Downloader::startDownload(const QUrl &url)
{
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    m_ui->stopButton->setText(tr("Stop"));
    m_ui->downloadLabel->setText(tr("Downloading updates"));
    m_ui->downloadLabel->setStyleSheet(QString());
    m_ui->timeLabel->setText(tr("Time remaining") + QStringLiteral(": ") + tr("unknown"));
    m_ui->timeLabel->show();

    // A new attempt must not let an old transfer write into the new partial file or finish in
    // its name.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // Nor may the check of an earlier file decide about this one.
    m_signatureCheck.reset();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    if (!m_userAgentString.isEmpty())
        request.setRawHeader("User-Agent", m_userAgentString.toUtf8());

    m_reply = m_manager->get(request);
    m_received = 0;
    m_hash.reset();
    m_startTime = secondsSinceEpoch();

    if (!m_downloadDir.exists())
        m_downloadDir.mkpath(QStringLiteral("."));
    QFile::remove(finalPath());
    QFile::remove(partialPath());

    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Downloader::metaDataChanged);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Downloader::updateProgress);
    // Progress signals come seldom (at times only at the end); on a fast line that is far too
    // much to hold in memory, so every piece goes to the file as it arrives.
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::finished);
    keepAboveProgramWindow();
    showNormal();
}

// The desk goes on working during a download: the window stays above the program's window
// without blocking it.
void Downloader::keepAboveProgramWindow()
{
    QWidget *programWindow = QApplication::activeWindow();
    if (!programWindow || programWindow == this) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto shown = std::find_if(windows.cbegin(), windows.cend(), [this](const QWidget *window) {
            return window != this && window->isVisible() && window->windowType() == Qt::Window;
        });
        programWindow = shown == windows.cend() ? nullptr : *shown;
    }
    if (!programWindow)
        return;
    programWindow->winId();
    winId();
    windowHandle()->setTransientParent(programWindow->windowHandle());
}

void Downloader::metaDataChanged()
{
    if (!m_reply->hasRawHeader("Content-Disposition"))
        return;
    const QString previousName = m_fileName;
    setFileName(contentDispositionFileName(m_reply->rawHeader("Content-Disposition")));
    // Leftovers under the new name would otherwise be appended to or block the final rename.
    if (m_fileName != previousName) {
        QFile::remove(finalPath());
        QFile::remove(partialPath());
    }
}

void Downloader::updateProgress(qlonglong received, qlonglong total)
{
    showProgress(received, total);
    saveFile(received, total);
}

void Downloader::showProgress(qint64 received, qint64 total)
{
    if (total <= 0) {
        m_ui->progressBar->setRange(0, 0);
        m_ui->progressBar->setValue(-1);
        m_ui->downloadLabel->setText(tr("Downloading Updates") + QStringLiteral("..."));
        m_ui->timeLabel->setText(QStringLiteral("%1: %2").arg(tr("Time Remaining"), tr("Unknown")));
    } else {
        m_ui->progressBar->setRange(0, 100);
        m_ui->progressBar->setValue(int(received * 100 / total));
        calculateSizes(received, total);
        calculateTimeRemaining(received, total);
    }
}

// Redirects are followed by the network manager within the redirect policy; one it refuses (to a
// less safe scheme) ends the reply with an error and must not be followed here behind its back.
void Downloader::saveFile(qlonglong, qlonglong)
{
    if (!appendReceivedData())
        failSaving(partialPath());
}

// The network manager reports progress only now and then; the window follows every piece.
void Downloader::onReadyRead()
{
    if (!appendReceivedData()) {
        failSaving(partialPath());
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    showProgress(m_received, length.isValid() ? length.toLongLong() : -1);
}

void Downloader::calculateSizes(qlonglong received, qlonglong total)
{
    m_ui->downloadLabel->setText(tr("Downloading updates") + QStringLiteral(" (") +
                                 DownloadTexts::size(received) + QStringLiteral(" ") + tr("of") +
                                 QStringLiteral(" ") + DownloadTexts::size(total) + QStringLiteral(")"));
}

void Downloader::calculateTimeRemaining(qlonglong received, qlonglong total)
{
    const quint32 elapsed = secondsSinceEpoch() - m_startTime;
    if (elapsed == 0)
        return;
    m_ui->timeLabel->setText(DownloadTexts::timeRemainingLabel(received, total, elapsed));
}

void Downloader::finished()
{
    QNetworkReply *reply = m_reply;
    if (reply->error() != QNetworkReply::NoError) {
        QFile::remove(partialPath());
        // A download the operator cancelled has hidden its window already.
        if (isVisible())
            showFailure(tr("The download failed: %1").arg(reply->errorString()));
        return;
    }
    if (!appendReceivedData()) {
        failSaving(partialPath());
        return;
    }
    if (!m_expectedSha256.isEmpty() && QString::fromLatin1(m_hash.result().toHex()) != m_expectedSha256) {
        rejectDamagedFile();
        return;
    }
    if (!m_publicKey.isEmpty()) {
        checkSignature();
        return;
    }
    completeDownload();
}

void Downloader::completeDownload()
{
    if (!QFile::rename(partialPath(), finalPath())) {
        failSaving(finalPath());
        return;
    }
    emit downloadFinished(m_urlId, finalPath());
    m_reply->close();
    installUpdate();
    hide();
}

// Pure Ed25519 takes the whole file at once; a large installer would freeze the window for the
// time it takes, so the worker gets only values and the file's path, and its verdict comes back
// through the event loop.
void Downloader::checkSignature()
{
    m_ui->downloadLabel->setText(tr("Verifying the update's signature..."));
    m_signatureCheck.reset(new QFutureWatcher<SignatureVerdict>);
    connect(m_signatureCheck.get(), &QFutureWatcher<SignatureVerdict>::finished, this,
            &Downloader::signatureChecked);
    m_signatureCheck->setFuture(
        QtConcurrent::run(verifyFileEd25519, m_publicKey, m_expectedSignature, partialPath()));
}

void Downloader::signatureChecked()
{
    const SignatureVerdict verdict = m_signatureCheck->result();
    // The watcher emitted the signal that called this; it goes once the event loop is back.
    m_signatureCheck.release()->deleteLater();
    if (verdict.valid)
        completeDownload();
    else
        rejectUnsignedFile(verdict.reason);
}

void Downloader::installUpdate()
{
    if (m_useCustomInstallProcedures)
        return;

    m_ui->stopButton->setText(tr("Close"));
    m_ui->downloadLabel->setText(tr("Download complete!"));
    m_ui->timeLabel->setText(tr("The installer will open separately") + QStringLiteral("..."));

    const QString text = m_mandatoryUpdate ? tr("In order to install the update, you may need to quit the "
                                                "application. This is a mandatory update, exiting now will "
                                                "close the application.")
                                           : tr("In order to install the update, you may need to quit the "
                                                "application.");
    const OperatorMessage::Message question{OperatorMessage::Kind::Question,
                                            QString(),
                                            QStringLiteral("<h3>") + text + QStringLiteral("</h3>"),
                                            QMessageBox::Ok | QMessageBox::Cancel,
                                            tr("Click \"OK\" to begin installing the update"),
                                            Qt::AutoText};
    if (OperatorMessage::ask(question, QMessageBox::Ok) == QMessageBox::Ok) {
        openDownload();
        return;
    }
    if (m_mandatoryUpdate)
        ApplicationQuit::request();
    m_ui->openButton->setEnabled(true);
    m_ui->openButton->show();
    m_ui->timeLabel->setText(tr("Click the \"Open\" button to apply the update"));
}

void Downloader::openDownload()
{
    // The file may have gone since the download (the operator can press Open much later).
    if (!m_fileName.isEmpty() && QFile::exists(finalPath())) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(finalPath()));
        return;
    }
    OperatorMessage::ask({OperatorMessage::Kind::Critical, tr("Error"), tr("Cannot find downloaded update!"),
                          QMessageBox::Close, QString(), Qt::AutoText},
                         QMessageBox::Close, this);
}

void Downloader::cancelDownload()
{
    if (!isDownloading()) {
        if (m_mandatoryUpdate)
            ApplicationQuit::request();
        hide();
        return;
    }
    const QString text = m_mandatoryUpdate ? tr("Are you sure you want to cancel the download? This is a "
                                                "mandatory update, exiting now will close the application")
                                           : tr("Are you sure you want to cancel the download?");
    const auto answer = OperatorMessage::ask(OperatorMessage::Kind::Question, tr("Updater"), text,
                                             QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    hide();
    m_reply->abort();
    // An installer still being checked is not wanted any more, whatever the check would say.
    if (m_signatureCheck) {
        m_signatureCheck.reset();
        QFile::remove(partialPath());
    }
    if (m_mandatoryUpdate)
        ApplicationQuit::request();
}

void Downloader::authenticate(QNetworkReply *, QAuthenticator *authenticator)
{
    AuthenticateDialog dialog(this);
    dialog.setUserName(authenticator->user());
    dialog.setPassword(authenticator->password());
    if (dialog.exec() == QDialog::Accepted) {
        authenticator->setUser(dialog.userName());
        authenticator->setPassword(dialog.password());
    }
}

QString Downloader::partialPath() const
{
    return finalPath() + QStringLiteral(".part");
}

QString Downloader::finalPath() const
{
    return m_downloadDir.filePath(m_fileName);
}

bool Downloader::appendReceivedData()
{
    // An aborted reply is closed and has nothing more to give.
    if (!m_reply->isOpen())
        return true;
    const QByteArray data = m_reply->readAll();
    m_received += data.size();
    QFile file(partialPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(data) != data.size())
        return false;
    m_hash.addData(data);
    return true;
}

// A partial installer must never be announced as finished: stop the transfer and drop the file.
void Downloader::failSaving(const QString &path)
{
    m_reply->disconnect(this);
    m_reply->abort();
    QFile::remove(partialPath());
    showFailure(tr("The update cannot be saved."));
    OperatorMessage::critical(tr("Updater"), tr("The update cannot be saved as %1.").arg(path));
}

void Downloader::rejectDamagedFile()
{
    QFile::remove(partialPath());
    showFailure(tr("The downloaded update is damaged and was deleted."));
    OperatorMessage::critical(
        tr("Updater"), tr("The downloaded update is damaged and was deleted. Please try again later."));
}

// Whatever a compromised update server sent must never reach the system to be run.
void Downloader::rejectUnsignedFile(const QString &reason)
{
    QFile::remove(partialPath());
    AppLog(QStringLiteral("[ERROR] The downloaded update %1 failed its signature check (%2) and was deleted.")
               .arg(QDir::toNativeSeparators(finalPath()), reason));
    const QString text = QStringLiteral("下载的更新未通过签名验证，已被删除。");
    showFailure(text);
    OperatorMessage::critical(tr("Updater"), text);
}

// A failed download shows what went wrong, an empty bar, no time remaining, and a way to close
// the window.
void Downloader::showFailure(const QString &text)
{
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->reset();
    m_ui->downloadLabel->setText(text);
    m_ui->downloadLabel->setStyleSheet(failureStyle);
    m_ui->timeLabel->hide();
    m_ui->stopButton->setText(tr("Close"));
}

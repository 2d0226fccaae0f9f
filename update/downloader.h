// The window that downloads an installer into the user's downloads folder, shows progress,
// sizes and time remaining, and announces the finished file.
#pragma once

#include "installersignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFutureWatcher>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

namespace Ui {
class Downloader;
}

class Downloader : public QWidget
{
    Q_OBJECT
public:
    explicit Downloader(QWidget *parent = nullptr);
    ~Downloader() override;

    void setDownloadDir(const QString &downloadDir);
    QString downloadDir() const;
    QString fileName() const { return m_fileName; }
    bool useCustomInstallProcedures() const { return m_useCustomInstallProcedures; }
    bool isDownloading() const;
    // Hex SHA-256 the finished file must have; empty accepts any file.
    void setExpectedSha256(const QString &sha256);
    // Base64 of the Ed25519 signature of the installer; checked whenever a public key is built in.
    void setExpectedSignature(const QString &ed25519);

signals:
    void downloadFinished(const QString &url, const QString &filepath);

public slots:
    void setUrlId(const QString &url);
    void startDownload(const QUrl &url);
    void setFileName(const QString &file);
    void setUserAgentString(const QString &agent);
    void setUseCustomInstallProcedures(bool custom);
    void setMandatoryUpdate(bool mandatory_update);

private slots:
    void finished();
    void metaDataChanged();
    void openDownload();
    void installUpdate();
    void cancelDownload();
    void saveFile(qlonglong received, qlonglong total);
    void onReadyRead();
    void calculateSizes(qlonglong received, qlonglong total);
    void updateProgress(qlonglong received, qlonglong total);
    void calculateTimeRemaining(qlonglong received, qlonglong total);
    void authenticate(QNetworkReply *reply, QAuthenticator *authenticator);

private:
    void showProgress(qint64 received, qint64 total);
    QString partialPath() const;
    QString finalPath() const;
    bool appendReceivedData();
    void failSaving(const QString &path);
    void rejectDamagedFile();
    void checkSignature();
    void signatureChecked();
    void rejectUnsignedFile(const QString &reason);
    void completeDownload();
    void showFailure(const QString &text);
    void keepAboveProgramWindow();

    QString m_urlId;
    quint32 m_startTime = 0;
    qint64 m_received = 0;
    QDir m_downloadDir;
    QString m_fileName;
    std::unique_ptr<Ui::Downloader> m_ui;
    QNetworkReply *m_reply = nullptr;
    QString m_userAgentString;
    bool m_useCustomInstallProcedures = false;
    bool m_mandatoryUpdate = false;
    QString m_expectedSha256;
    // Of everything written to the partial file, so that checking costs no pass of its own.
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QString m_publicKey;
    QString m_expectedSignature;
    // The check of the finished file's signature while it runs on a worker thread.
    std::unique_ptr<QFutureWatcher<SignatureVerdict>> m_signatureCheck;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

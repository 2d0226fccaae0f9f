// The lock-cloud stand-in (simulators/lockcloud) on a free port of 127.0.0.1, started and stopped
// by the test. Its self-signed certificate is made in the given directory on first start.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

class LockCloud
{
public:
    explicit LockCloud(const QString &directory) : m_directory(directory) {}
    ~LockCloud() { stop(); }

    // Starts it afresh with the given options of lockcloud.py; false when it did not come up.
    bool start(const QStringList &options = {})
    {
        // Stopping any running instance first means a restart always gets a new process and a new
        // port.
        stop();
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets the script pick a free port, and the chosen port is only learned from the
        // script's own output.
        m_process.start(QStringLiteral("python3"),
                        QStringList{QStringLiteral(LOCKCLOUD_SCRIPT), "--port", "0", "--cert-dir",
                                    m_directory, "--journal", journalPath(), "--client-id", clientId,
                                    "--client-secret", clientSecret} +
                            options);
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray output;
        // Each wait may last 20 seconds. Output keeps accumulating because the listening line can
        // arrive in pieces, and a process that exits or stays silent ends the loop with a warning.
        while (m_process.waitForReadyRead(20000)) {
            output += m_process.readAllStandardOutput();
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                m_port = match.captured(1).toInt();
                return true;
            }
        }
        qWarning("lock cloud stand-in did not start: %s", m_process.readAllStandardError().constData());
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The process is asked to terminate first and is killed if it has not finished within 5
        // seconds. The second wait lets the killed process be reaped.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    int port() const { return m_port; }
    // The port is 0 until a start has succeeded.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString certificate() const { return m_directory + QStringLiteral("/cert.pem"); }

    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> entries;
        QFile journal(journalPath());
        if (!journal.open(QIODevice::ReadOnly))
            return entries;
        // The journal holds one JSON object per line. Empty lines are skipped, and a line that
        // does not parse becomes an empty object.
        for (const QByteArray &line : journal.readAll().split('\n')) {
            if (!line.isEmpty())
                entries << QJsonDocument::fromJson(line).object();
        }
        return entries;
    }
    void clearRequests() { QFile::remove(journalPath()); }

    // The credentials it answers.
    const QString clientId = QStringLiteral("hotel-2001");
    const QString clientSecret = QStringLiteral("s3cret-2001");

private:
    QString journalPath() const { return m_directory + QStringLiteral("/requests.jsonl"); }

    QString m_directory;
    QProcess m_process;
    int m_port = 0;
};

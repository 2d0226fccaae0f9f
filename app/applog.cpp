#include "applog.h"

#include "failuretext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QStringBuilder>

#include <cstring>
#include <limits>

namespace {

// Turning the clock into local-time text (time-zone look-up, calendar formatting) costs more
// than the rest of an entry, yet the text changes once a second; each thread keeps the last one.
// Plain data, so an entry written during process exit never meets a destroyed cache.
QString currentTimestamp()
{
    constexpr int length = 19; // yyyy-MM-dd HH:mm:ss
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local char cachedText[length];

    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != cachedSecond) {
        const QByteArray text =
            QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        if (text.size() != length)
            return QString::fromLatin1(text);
        std::memcpy(cachedText, text.constData(), length);
        cachedSecond = second;
    }
    return QString::fromLatin1(cachedText, length);
}

// The log is kept for support staff, not for ever: past this size it becomes the one older
// generation and a new file starts.
constexpr qint64 rotationSize = qint64(50) * 1024 * 1024;

void rotate(const QString &path)
{
    const QString older = QCoreApplication::applicationDirPath() + QStringLiteral("/hostara_log.1.txt");
    QFile::remove(older);
    if (!QFile::rename(path, older))
        qDebug() << "[ERROR] Failed to rotate log file:" << path;
}

} // namespace

void AppLog(const QString &message)
{
    FailureText::logged(message);
    // Opened and closed per entry so that every line is on disk even if the process dies next.
    // Unbuffered: the entry goes to the file in one write, without a buffer set up and freed per line.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/hostara_log.txt");
    constexpr QIODevice::OpenMode mode = QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered;
    QFile file(path);
    if (!file.open(mode)) {
        qDebug() << "[ERROR] Failed to open log file.";
        return;
    }
    // Opening to append has already placed the position at the end: its size, without asking again.
    if (file.pos() > rotationSize) {
        file.close();
        rotate(path);
        if (!file.open(mode)) {
            qDebug() << "[ERROR] Failed to open log file.";
            return;
        }
    }
    // The local 8-bit encoding is what a text stream without a codec would write; encoding the
    // whole entry at once spares building a stream and its buffers for every line, and building
    // it in one piece spares the intermediate texts.
    const QString entry = currentTimestamp() % QLatin1String(" - ") % message % QLatin1Char('\n');
    const QByteArray bytes = entry.toLocal8Bit();
    if (file.write(bytes) != bytes.size())
        qDebug() << "[ERROR] Failed to write log file:" << file.errorString();
}

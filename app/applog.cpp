#include "applog.h"

#include "failuretext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QStringBuilder>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QByteArray logFileNameNow()
{
    return QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/hostara_log.txt"));
}

// The file's name as the system takes it. The executable's folder does not move while it runs,
// so it is looked up once the application object that knows it exists.
QByteArray logFileName()
{
    if (!QCoreApplication::instance())
        return logFileNameNow();
    static const QByteArray name = logFileNameNow();
    return name;
}

int openForAppending(const char *name)
{
    int descriptor;
    do
        descriptor = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

void closeDescriptor(int descriptor)
{
    while (::close(descriptor) < 0 && errno == EINTR) {
    }
}

} // namespace

void AppLog(const QString &message)
{
    FailureText::logged(message);
    // Opened and closed per entry, so that no handle outlives a line and every line is in the
    // file even if the process dies next. The entry goes to the file in one write; the system's
    // own calls spare a file object, and its checks and seeks, for every line.
    const QByteArray name = logFileName();
    int descriptor = openForAppending(name.constData());
    if (descriptor < 0) {
        qDebug() << "[ERROR] Failed to open log file.";
        return;
    }
    struct stat status;
    if (::fstat(descriptor, &status) == 0 && status.st_size > rotationSize) {
        closeDescriptor(descriptor);
        rotate(QFile::decodeName(name));
        descriptor = openForAppending(name.constData());
        if (descriptor < 0) {
            qDebug() << "[ERROR] Failed to open log file.";
            return;
        }
    }
    // The local 8-bit encoding is what a text stream without a codec would write; encoding the
    // whole entry at once spares building a stream and its buffers for every line, and building
    // it in one piece spares the intermediate texts.
    const QString entry = currentTimestamp() % QLatin1String(" - ") % message % QLatin1Char('\n');
    const QByteArray bytes = entry.toLocal8Bit();
    ssize_t written;
    do
        written = ::write(descriptor, bytes.constData(), size_t(bytes.size()));
    while (written < 0 && errno == EINTR);
    const int writeError = errno;
    closeDescriptor(descriptor);
    if (written != bytes.size())
        qDebug() << "[ERROR] Failed to write log file:"
                 << (written < 0 ? QString::fromLocal8Bit(std::strerror(writeError))
                                 : QStringLiteral("only %1 of %2 bytes written").arg(written).arg(bytes.size()));
}

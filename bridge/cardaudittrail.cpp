#include "cardaudittrail.h"

#include "applog.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <utility>

namespace {

const QString step = QStringLiteral("CardAuditTrail");

void warn(const QString &text)
{
    AppLog(QStringLiteral("[WARNING] ") + step + QStringLiteral(": ") + text);
}

// Whether the file's last byte ends a line; an empty file does.
bool endsWithLineBreak(QFile &file)
{
    const qint64 size = file.size();
    if (size == 0)
        return true;
    char last = 0;
    return file.seek(size - 1) && file.getChar(&last) && last == '\n';
}

// The lines of the file's end, newest first, until count objects are found or the file begins.
// Read backwards in blocks, so a full file of 10 MiB costs a few blocks, not a whole read.
void collectNewest(QFile &file, int count, QJsonArray *entries)
{
    constexpr qint64 block = 64 * 1024;
    // Far longer than any entry: a line this long is damage (a tail of zeros after a power cut),
    // passed over rather than carried from block to block.
    constexpr int longestLine = 64 * 1024;
    qint64 end = file.size();
    QByteArray partial; // the end of a line that starts in a block not read yet
    bool inLongLine = false;
    while (end > 0 && entries->size() < count) {
        const qint64 start = qMax<qint64>(0, end - block);
        if (!file.seek(start))
            return;
        QByteArray chunk = file.read(end - start);
        if (chunk.size() != end - start)
            return;
        end = start;
        QList<QByteArray> lines = chunk.append(partial).split('\n');
        if (inLongLine) {
            inLongLine = lines.size() == 1;
            lines.removeLast();
        }
        // The first piece may be the tail of a line that starts in the block before.
        partial = start > 0 && !lines.isEmpty() ? lines.takeFirst() : QByteArray();
        if (partial.size() > longestLine) {
            partial.clear();
            inLongLine = true;
        }
        for (auto line = lines.crbegin(); line != lines.crend() && entries->size() < count; ++line) {
            const QJsonDocument document = QJsonDocument::fromJson(*line);
            if (document.isObject())
                entries->append(document.object());
        }
    }
}

// The text as far as it fits, with "…" where it was cut; a character beyond the BMP stays whole
// or goes whole.
QString cutText(const QString &text)
{
    if (text.size() <= CardAuditTrail::MaxTextLength)
        return text;
    int kept = CardAuditTrail::MaxTextLength - 1;
    if (text[kept - 1].isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

QJsonObject withTextsCut(QJsonObject entry)
{
    for (auto member = entry.begin(); member != entry.end(); ++member) {
        if (member.value().isString())
            member.value() = cutText(member.value().toString());
    }
    return entry;
}

} // namespace

QString CardAuditTrail::defaultPath()
{
    return QFileInfo(settingsFilePath()).absolutePath() + QStringLiteral("/card-audit.jsonl");
}

CardAuditTrail::CardAuditTrail(QString path) : m_path(std::move(path)) {}

QString CardAuditTrail::olderPath() const
{
    QString older = m_path;
    older.insert(older.lastIndexOf(QLatin1Char('.')), QStringLiteral(".1"));
    return older;
}

void CardAuditTrail::append(const QJsonObject &entry) const
{
    // Unbuffered, so the line leaves in one write, which the append mode puts at the end.
    const QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;
    QFile file(m_path);
    // The settings folder appears with the first setting stored; the trail may come first.
    if (!file.open(mode) && !(QDir().mkpath(QFileInfo(m_path).absolutePath()) && file.open(mode))) {
        warn(QStringLiteral("Failed to open %1: %2").arg(m_path, file.errorString()));
        return;
    }
    QByteArray line = QJsonDocument(withTextsCut(entry)).toJson(QJsonDocument::Compact) + '\n';
    const qint64 needed = line.size() + (endsWithLineBreak(file) ? 0 : 1);
    if (file.size() + needed > RotationSize) {
        file.close();
        QFile::remove(olderPath());
        if (!QFile::rename(m_path, olderPath()))
            warn(QStringLiteral("Failed to rename %1 to %2.").arg(m_path, olderPath()));
        if (!file.open(mode)) {
            warn(QStringLiteral("Failed to open %1: %2").arg(m_path, file.errorString()));
            return;
        }
    }
    if (!endsWithLineBreak(file)) {
        warn(QStringLiteral("The last line of %1 was cut short; the next entry starts on a line of its own.")
                 .arg(m_path));
        line.prepend('\n');
    }
    if (file.write(line) != line.size())
        warn(QStringLiteral("Failed to write %1: %2").arg(m_path, file.errorString()));
}

QJsonArray CardAuditTrail::latest(int count, QString *error) const
{
    QJsonArray entries;
    for (const QString &path : {m_path, olderPath()}) {
        if (entries.size() >= count)
            break;
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("Failed to open %1: %2").arg(path, file.errorString());
            break;
        }
        collectNewest(file, count, &entries);
    }
    return entries;
}

// Reading the diagnostic log a test program writes beside itself.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace LogFile {

inline QString path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/hostara_log.txt");
}

inline void clear()
{
    QFile::remove(path());
}

// The whole file as written, NUL characters included.
inline QString text()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

// The messages of the log's entries, without their timestamps.
inline QStringList messages()
{
    QStringList result;
    QStringList lines = text().split(QLatin1Char('\n'));
    lines.removeLast(); // the empty text after the last entry's line break
    for (const QString &line : lines) {
        const int separator = line.indexOf(QStringLiteral(" - "));
        if (separator == 19)
            result << line.mid(separator + 3);
        else if (!result.isEmpty())
            result.last() += QLatin1Char('\n') + line; // continuation of a multi-line entry
    }
    return result;
}

} // namespace LogFile

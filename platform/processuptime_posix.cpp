#include "processuptime.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace {

QByteArray readFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

qint64 millisecondsSinceProcessStart()
{
    // The process's own start, in clock ticks after boot, is field 22 of its stat line; the
    // command name before it may hold spaces, so counting starts after its closing bracket.
    const QByteArray stat = readFile("/proc/self/stat");
    const int nameEnd = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    const QList<QByteArray> uptime = readFile("/proc/uptime").split(' ');
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (nameEnd < 0 || fields.size() < 20 || uptime.isEmpty() || ticksPerSecond <= 0)
        return -1;
    bool startOk = false;
    bool uptimeOk = false;
    const qint64 startTicks = fields.at(19).toLongLong(&startOk);
    const double secondsSinceBoot = uptime.first().toDouble(&uptimeOk);
    if (!startOk || !uptimeOk)
        return -1;
    return static_cast<qint64>(secondsSinceBoot * 1000.0) - startTicks * 1000 / ticksPerSecond;
}

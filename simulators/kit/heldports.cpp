#include "heldports.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace {

const char variable[] = "HOSTARA_SIM_HELD_PORTS";
const QChar separator = QLatin1Char('\n');

QString processStamp()
{
    return QString::number(QCoreApplication::applicationPid());
}

// The first line is the id of the process that wrote the list; a list inherited from another
// process holds nothing for this one.
QStringList heldPorts()
{
    QStringList lines = QString::fromUtf8(qgetenv(variable)).split(separator);
    if (lines.isEmpty() || lines.first() != processStamp())
        return {};
    lines.removeFirst();
    return lines;
}

void setHeldPorts(const QStringList &ports)
{
    qputenv(variable, (QStringList{processStamp()} + ports).join(separator).toUtf8());
}

} // namespace

namespace HeldPorts {

bool hold(const QString &port)
{
    QStringList ports = heldPorts();
    if (ports.contains(port))
        return false;
    ports.append(port);
    setHeldPorts(ports);
    return true;
}

void release(const QString &port)
{
    QStringList ports = heldPorts();
    if (ports.removeAll(port) > 0)
        setHeldPorts(ports);
}

bool isHeld(const QString &port)
{
    return heldPorts().contains(port);
}

QStringList heldWithPrefix(const QString &prefix)
{
    QStringList ports;
    for (const QString &port : heldPorts()) {
        if (port.startsWith(prefix))
            ports.append(port);
    }
    return ports;
}

} // namespace HeldPorts

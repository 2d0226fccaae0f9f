/*
 * Gives the configured port list when it names any, and otherwise the ports the system lists; the
 * configured list replaces the system's entirely.
 */
#include "serialports.h"

#include "deployment.h"

#include <QSerialPortInfo>

QStringList serialPortNames()
{
    const QStringList configured = Deployment::serialPorts();
    if (!configured.isEmpty())
        return configured;
    QStringList names;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        names << port.portName();
    return names;
}

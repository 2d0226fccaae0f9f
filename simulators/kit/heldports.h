// The serial ports and USB devices this process holds open. On Windows a device handle belongs
// to the process, not to the library that opened it: a library released with its port still open
// leaves the port busy until the process ends. The list lives in the process's environment, which
// outlasts the release and reload of every simulated library, and is stamped with the process id,
// so a child process that inherits the environment starts with nothing open.
#pragma once

#include <QString>
#include <QStringList>

namespace HeldPorts {

// False when this process already holds the port.
bool hold(const QString &port);
void release(const QString &port);
bool isHeld(const QString &port);
// Every port held whose name starts with prefix.
QStringList heldWithPrefix(const QString &prefix);

} // namespace HeldPorts

// The serial ports an encoder may be attached to, in the order they are tried.
#pragma once

#include <QStringList>

// The names in HOSTARA_SERIAL_PORTS when it names any (desks whose USB adapter the system does
// not list, the simulated encoder); otherwise the system's ports in the order it lists them.
QStringList serialPortNames();

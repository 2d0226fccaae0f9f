// How long the process has been running, measured from its creation by the system.
#pragma once

#include <QtGlobal>

// -1 when the system cannot tell.
qint64 millisecondsSinceProcessStart();

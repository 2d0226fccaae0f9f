// Hands a file to the program the desktop opens it with; for an installer that means running it.
#pragma once

#include <QString>

// False when the desktop has no program for the file, or could not start it.
bool openWithSystem(const QString &path);

// Starts the companion program "varnel-eye.exe" beside the executable with the stored login.
#pragma once

class QObject;

// The companion outlives the call: its process object belongs to owner and is released when
// the program finishes, so its output keeps reaching the log meanwhile. Blocks for up to 5 s
// waiting for the start and up to 2 s more for an early finish.
void launchCompanion(QObject *owner);

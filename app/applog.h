// The diagnostic log: one timestamped line per call in "hostara_log.txt" beside the executable.
#pragma once

#include <QString>

// The caller writes the severity tag ("[INFO] ", "[ERROR] " ...) at the start of its message.
void AppLog(const QString &message);

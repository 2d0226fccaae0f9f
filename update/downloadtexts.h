// The size and time texts of the download window, in the window's translation context.
#pragma once

#include <QString>

namespace DownloadTexts {

// Whole bytes, KB or MB, whichever class the number falls in.
QString size(qint64 bytes);
// The rounded remaining time: seconds up to a minute, minutes up to two hours, then hours.
QString timeRemaining(double seconds);
// "Time remaining: ..." for `received` of `total` bytes after `elapsedSeconds` (not 0);
// "unknown" while too little has arrived to measure a speed.
QString timeRemainingLabel(qint64 received, qint64 total, quint32 elapsedSeconds);

} // namespace DownloadTexts

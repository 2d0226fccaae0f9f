// The least time between two identity-card reads the page asks for in a row, measured on a
// monotonic clock: the time of day may pass midnight or be set back without stopping reads.
#pragma once

#include <QtGlobal>

#include <functional>

class ReadInterval
{
public:
    using Clock = std::function<qint64()>; // milliseconds on a clock that never goes back

    static qint64 steadyMilliseconds();

    // The first read may start at once: the interval counts as begun one interval ago.
    explicit ReadInterval(Clock clock = steadyMilliseconds, qint64 intervalMs = 2000);

    // True when the interval has passed since the last read began; the next interval begins now.
    bool startRead();

private:
    Clock m_clock;
    qint64 m_intervalMs;
    qint64 m_lastReadMs;
};

/*
 * Throttles reads by comparing the injected clock with the start of the last allowed read.
 */
#include "readinterval.h"

#include <chrono>

qint64 ReadInterval::steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ReadInterval::ReadInterval(Clock clock, qint64 intervalMs)
    : m_clock(std::move(clock)), m_intervalMs(intervalMs), m_lastReadMs(m_clock() - intervalMs)
{
}

bool ReadInterval::startRead()
{
    const qint64 now = m_clock();
    // With 2000 ms, a read at 1999 ms after the last is refused without moving the mark; one at
    // 2000 ms starts.
    if (now - m_lastReadMs < m_intervalMs)
        return false;
    m_lastReadMs = now;
    return true;
}

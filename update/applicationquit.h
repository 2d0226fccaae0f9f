// Ending the program on the operator's behalf (a refused mandatory update). Tests install a
// Recorder, because a real quit would also end every event loop the test still needs.
#pragma once

namespace ApplicationQuit {

void request();

class Recorder
{
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    int count() const { return m_count; }
    void record() { ++m_count; }

private:
    int m_count = 0;
    Recorder *m_previous;
};

} // namespace ApplicationQuit

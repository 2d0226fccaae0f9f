/*
 * request counts into the newest live Recorder, or quits the application when none exists.
 */
#include "applicationquit.h"

#include <QCoreApplication>

namespace ApplicationQuit {

namespace {
Recorder *activeRecorder = nullptr;
}

void request()
{
    if (activeRecorder)
        activeRecorder->record();
    else
        QCoreApplication::quit();
}

// Recorders stack: each restores the one before it when destroyed, so they must end in reverse
// order.
Recorder::Recorder() : m_previous(activeRecorder)
{
    activeRecorder = this;
}

Recorder::~Recorder()
{
    activeRecorder = m_previous;
}

} // namespace ApplicationQuit

// Ends the event loop when the system asks the program to terminate, so that what the
// program writes on its way out (exit record, settings) still gets written.
#pragma once

void quitOnTerminationSignals();

// The system's own account of an error code the loader set.
#pragma once

#include "winapi.h"

#include <QString>

// In the user's language, as FormatMessageW gives it; empty when the system has no text.
QString systemErrorText(DWORD code);

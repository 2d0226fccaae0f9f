// The logged release of a driver's vendor library.
#pragma once

#include "winapi.h"

// Frees the library when the handle is set and clears the handle; logs either way.
void FreeDLL(HMODULE &handle);

// Binding a vendor library's exports by their exact, undecorated names.
#pragma once

#include "winapi.h"

// Sets function to the export's address, or to null when the library lacks it.
template <typename Function> bool resolveExport(HMODULE library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(GetProcAddress(library, name));
    return function != nullptr;
}

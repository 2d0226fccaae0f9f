// Binding a vendor library's exports to typed function pointers.
#pragma once

#include "winapi.h"

// Looks the export up by its exact name; the pointer is null when the library lacks it, and
// GetLastError() then says why.
template <typename Function> bool resolveExport(HMODULE library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(GetProcAddress(library, name));
    return function != nullptr;
}

// Binding a vendor library's exports by their exact, undecorated names.
#pragma once

#include "winapi.h"

#include <functional>

// Sets function to the export's address, or to null when the library lacks it.
template <typename Function> bool resolveExport(HMODULE library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(GetProcAddress(library, name));
    return function != nullptr;
}

// The same through a look-up of the caller's, for libraries not loaded by the loader above.
template <typename Function>
bool resolveExport(const std::function<FARPROC(const char *)> &lookup, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(lookup(name));
    return function != nullptr;
}

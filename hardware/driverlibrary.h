// What a driver loads: its vendor library's place below the program's folder and the exports the
// driver binds. Each driver declares it once; its own loading and binding read it, and so does
// the hardware status, which checks a desk's libraries without a driver.
#pragma once

#include "winapi.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

// A driver's export names; the count is part of the type, so a binding with an entry too many or
// too few does not compile.
template <std::size_t Count> using ExportNames = std::array<const char *, Count>;

struct DriverLibrary
{
    // Both begin with "/": the plug-in folder below the program's folder, and the file in it.
    const char *folder;
    const char *file;
    std::vector<const char *> exports;
    // LOAD_WITH_ALTERED_SEARCH_PATH where the driver has the library's own dependencies found
    // beside it; 0 where it leaves them to the default search order.
    DWORD loadFlags = 0;

    QString pluginDir() const;
    QString path() const;
    // "lock/hx-e521/HXLOCKSDK_E1.dll", as support staff find it beside the program.
    QString relativePath() const;
};

// The names of several lists in one, for a driver whose exports are partly a family's.
template <std::size_t... Counts> std::vector<const char *> exportList(const ExportNames<Counts> &...lists)
{
    std::vector<const char *> names;
    names.reserve((Counts + ...));
    const auto append = [&names](const auto &list) {
        for (const char *name : list)
            names.push_back(name);
    };
    (append(lists), ...);
    return names;
}

// Binds each entry to the export of the same place in names, in order, and stops at the first
// export that is missing: its name comes back, the entries before it keep their addresses and the
// rest are left alone. Null when every export is bound.
template <std::size_t Count, typename... Functions>
const char *bindExports(const std::function<FARPROC(const char *)> &lookup, const ExportNames<Count> &names,
                        Functions &...entries)
{
    static_assert(Count == sizeof...(Functions), "one entry per export name");
    const char *missing = nullptr;
    std::size_t index = 0;
    const auto bind = [&](auto &entry) {
        const char *name = names[index++];
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(lookup(name));
        if (!entry)
            missing = name;
        return entry != nullptr;
    };
    // An incomplete library leaves nothing bound, so no caller can reach a half-bound set.
    if (!(bind(entries) && ...))
        ((entries = nullptr), ...);
    return missing;
}

// The same from a library the program's loader holds.
template <std::size_t Count, typename... Functions>
const char *bindExports(HMODULE library, const ExportNames<Count> &names, Functions &...entries)
{
    return bindExports([library](const char *name) { return GetProcAddress(library, name); }, names,
                       entries...);
}

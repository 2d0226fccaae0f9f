// A vendor library's file as the drivers hand it to the loader and name it to the operator, and
// what its failures mean in the drivers' common vocabulary.
#pragma once

#include "lockfailure.h"
#include "winapi.h"

#include <QString>

#include <cstddef>

namespace VendorLibrary {

// The toolkits' own form of the path: Windows's separators, which the loader stand-in accepts.
QString windowsPath(const QString &path);

// Whether the file is there. A missing one is logged and shown to the operator with its Windows
// path, as the toolkits' own check before loading does.
bool checkPresent(const QString &path);

// Loads the library from its Windows path; when that fails, the operator is told so with the
// path, as the toolkits prompt it, failure says why, and null comes back.
HMODULE loadOrTell(const QString &path, LockFailure &failure);

// Why the loader refused a library, from its error code: the library or one it needs is not
// there, or it is there but not one this program can use (another architecture, an export
// another library lacks).
LockFailure loadFailure(DWORD error);

// The same for a loader that gives no code: all that can be told is whether the file is there.
LockFailure loadFailure(const QString &path);

// One row of a driver's table from its library's result codes to the common vocabulary.
struct ResultCode
{
    int code;
    LockFailure failure;
};

// The failure the table gives the code; Unknown for a code it does not list.
template <std::size_t Size> LockFailure failureOf(const ResultCode (&table)[Size], int code)
{
    for (const ResultCode &row : table) {
        if (row.code == code)
            return row.failure;
    }
    return LockFailure::Unknown;
}

} // namespace VendorLibrary

// A vendor library's file as the drivers hand it to the loader and name it to the operator.
#pragma once

#include "winapi.h"

#include <QString>

namespace VendorLibrary {

// The toolkits' own form of the path: Windows's separators, which the loader stand-in accepts.
QString windowsPath(const QString &path);

// Whether the file is there. A missing one is logged and shown to the operator with its Windows
// path, as the toolkits' own check before loading does.
bool checkPresent(const QString &path);

// Loads the library from its Windows path; when that fails, the operator is told so with the
// path, as the toolkits prompt it, and null comes back.
HMODULE loadOrTell(const QString &path);

} // namespace VendorLibrary

#include "librarycheck.h"

#include "systemerror.h"

#include <QDir>
#include <QFileInfo>

LibraryCheck checkLibrary(const DriverLibrary &library)
{
    LibraryCheck check;
    const QString path = QDir::toNativeSeparators(library.path());
    check.present = QFileInfo(library.path()).isFile();
    // Dependencies are searched for as the driver's own load does, so "loadable" is its answer.
    const HMODULE module = LoadLibraryExA(path.toLocal8Bit().constData(), nullptr, library.loadFlags);
    if (!module) {
        check.error = systemErrorText(GetLastError());
        return check;
    }
    check.loadable = true;
    for (const char *name : library.exports) {
        if (!GetProcAddress(module, name))
            check.missingExports << QString::fromLatin1(name);
    }
    FreeLibrary(module);
    return check;
}

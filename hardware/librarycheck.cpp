#include "librarycheck.h"

#include "systemerror.h"

#include <QDir>
#include <QFileInfo>

LibraryCheck checkLibrary(const DriverLibrary &library)
{
    LibraryCheck check;
    const QString path = QDir::toNativeSeparators(library.path());
    check.present = QFileInfo(library.path()).isFile();
    // As the drivers that widen the search do: a dependency beside the library counts as found.
    const HMODULE module =
        LoadLibraryExA(path.toLocal8Bit().constData(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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

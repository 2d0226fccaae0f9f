// Whether a driver's vendor library would serve it, found out without a driver: the library is
// loaded, its exports are looked up and it is released again. Nothing in it is called, so no
// device is touched and no box is shown.
#pragma once

#include "driverlibrary.h"

#include <QString>
#include <QStringList>

struct LibraryCheck
{
    bool present = false;
    bool loadable = false;
    // Only known for a library that loads.
    QStringList missingExports;
    // The loader's text when the library does not load.
    QString error;
};

// A library a driver holds stays loaded: the check drops only the reference it took.
LibraryCheck checkLibrary(const DriverLibrary &library);

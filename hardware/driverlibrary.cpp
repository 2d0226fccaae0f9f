/*
 * Builds a driver library's paths by joining the program folder, the plug-in folder and the file
 * name.
 */
#include "driverlibrary.h"

#include <QCoreApplication>

QString DriverLibrary::pluginDir() const
{
    return QCoreApplication::applicationDirPath() + QLatin1String(folder);
}

QString DriverLibrary::path() const
{
    return pluginDir() + QLatin1String(file);
}

QString DriverLibrary::relativePath() const
{
    // mid(1) drops the folder's leading slash, giving a path relative to the program folder.
    return (QLatin1String(folder) + QLatin1String(file)).mid(1);
}

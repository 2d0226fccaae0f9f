// Vendor libraries in a test program's plug-in folders, replaced or removed between cases.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

namespace PluginLibrary {

// The library's place below the program's folder, given as "lock/<model>/proRFL.dll".
inline QString path(const QString &relative)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + relative;
}

// The place as the drivers name it to the operator, with Windows's separators.
inline QString shownPath(const QString &relative)
{
    return path(relative).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// The place as a message box shows it to the operator, with this platform's separators.
inline QString boxPath(const QString &relative)
{
    return QDir::toNativeSeparators(path(relative));
}

// Takes the library away, so that a case meets a folder without it; false when none was there.
inline bool remove(const QString &relative)
{
    return QFile::remove(path(relative));
}

// Puts a copy of source there, replacing what was; false when the copy fails.
inline bool install(const char *source, const QString &relative)
{
    QFile::remove(path(relative));
    return QFile::copy(QString::fromLocal8Bit(source), path(relative));
}

} // namespace PluginLibrary

/*
 * Provides helpers drivers use around loading a vendor library: checking the file, loading it from
 * its backslash form, telling the operator in a message box, and mapping loader errors to
 * LockFailure. loadOrTell writes failure only when loading fails and leaves it untouched on
 * success.
 */
#include "vendorlibrary.h"

#include "applog.h"
#include "operatormessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace VendorLibrary {

QString windowsPath(const QString &path)
{
    // Returns a copy with each '/' replaced by '\', so "C:/a/b.dll" becomes "C:\a\b.dll"; all
    // other characters stay as they are.
    return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool checkPresent(const QString &path)
{
    // Checked in the file system's own form: backslashes separate only on Windows.
    if (QFile::exists(path))
        return true;
    const QString shown = windowsPath(path);
    AppLog(QStringLiteral("[ERROR] LoadDLL: DLL file does not exist: ") + shown);
    OperatorMessage::critical(QStringLiteral("错误"),
                              QStringLiteral("DLL 文件不存在: ") + QDir::toNativeSeparators(path));
    return false;
}

HMODULE loadOrTell(const QString &path, LockFailure &failure)
{
    const QString shown = windowsPath(path);
    const HMODULE library = LoadLibraryA(shown.toLocal8Bit().constData());
    if (!library) {
        // Taken before the box, which may set the thread's last error itself.
        failure = loadFailure(GetLastError());
        OperatorMessage::information(QStringLiteral("提示"),
                                     QStringLiteral("加载DLL失败: ") + QDir::toNativeSeparators(path));
    }
    return library;
}

LockFailure loadFailure(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    // A dependent DLL that cannot be found also reports ERROR_MOD_NOT_FOUND, so that case reads as
    // LibraryMissing too.
    case ERROR_MOD_NOT_FOUND:
        return LockFailure::LibraryMissing;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_PROC_NOT_FOUND:
        return LockFailure::LibraryIncompatible;
    default:
        return LockFailure::Unknown;
    }
}

LockFailure loadFailure(const QString &path)
{
    // A file that is present means the loader refused its contents, giving LibraryIncompatible; an
    // absent file gives LibraryMissing.
    return QFileInfo::exists(path) ? LockFailure::LibraryIncompatible : LockFailure::LibraryMissing;
}

} // namespace VendorLibrary

#include "vendorlibrary.h"

#include "applog.h"
#include "operatormessage.h"

#include <QFile>

namespace VendorLibrary {

QString windowsPath(const QString &path)
{
    return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool checkPresent(const QString &path)
{
    // Checked in the file system's own form: backslashes separate only on Windows.
    if (QFile::exists(path))
        return true;
    const QString shown = windowsPath(path);
    AppLog(QStringLiteral("[ERROR] LoadDLL: DLL file does not exist: ") + shown);
    OperatorMessage::information(QStringLiteral("错误"), QStringLiteral("DLL 文件不存在: ") + shown);
    return false;
}

HMODULE loadOrTell(const QString &path)
{
    const QString shown = windowsPath(path);
    const HMODULE library = LoadLibraryA(shown.toLocal8Bit().constData());
    if (!library)
        OperatorMessage::information(QStringLiteral("提示"), QStringLiteral("加载DLL失败: ") + shown);
    return library;
}

} // namespace VendorLibrary

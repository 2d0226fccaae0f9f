/*
 * Reads the running executable's fixed version resource through the Win32 version API and formats
 * it as four dot-separated numbers after the notice. Each failing step logs and returns its own
 * error text, with the system error code where one exists.
 */
#include "versiontext.h"

#include "versioninfo.h"

#include <QCoreApplication>
#include <QDebug>

#include <vector>

QString fileVersionText(const QString &notice)
{
    const std::wstring path = QCoreApplication::applicationFilePath().toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) {
        const DWORD error = GetLastError();
        qDebug() << "[ERROR] GetFileVersionInfoSizeW failed with error:" << error;
        return QStringLiteral("Error: Unable to retrieve version info size. Error Code: %1").arg(error);
    }
    // The buffer is sized by the first call and outlives every use of block, which points into it.
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), handle, size, data.data())) {
        const DWORD error = GetLastError();
        qDebug() << "[ERROR] GetFileVersionInfoW failed with error:" << error;
        return QStringLiteral("Error: Unable to retrieve version info. Error Code: %1").arg(error);
    }
    void *block = nullptr;
    unsigned length = 0;
    // The root path selects the VS_FIXEDFILEINFO block of the resource.
    if (!VerQueryValueW(data.data(), L"\\", &block, &length)) {
        qDebug() << "[ERROR] VerQueryValueW failed.";
        return QStringLiteral("Error: Unable to query version info.");
    }
    if (length == 0)
        return QStringLiteral("Error: File version not found.");
    const auto *info = static_cast<const VS_FIXEDFILEINFO *>(block);
    // Each 32-bit field holds two 16-bit parts: dwFileVersionMS 0x00020005 gives 2.5 and
    // dwFileVersionLS 0x00030000 gives 3.0, so the text is 2.5.3.0.
    const QString version = QStringLiteral("%1.%2.%3.%4")
                                .arg(HIWORD(info->dwFileVersionMS))
                                .arg(LOWORD(info->dwFileVersionMS))
                                .arg(HIWORD(info->dwFileVersionLS))
                                .arg(LOWORD(info->dwFileVersionLS));
    qDebug() << "[INFO] Retrieved file version:" << version;
    return notice + version;
}

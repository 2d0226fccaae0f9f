/*
 * Answers the Windows version-info calls from a version block linked into the executable. A
 * request succeeds only when the file named resolves to the running executable and the block is
 * linked in. The size and copy calls pass on the block's bytes, and VerQueryValueW points into a
 * copy already made.
 */
#include "versioninfo.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unistd.h>

// Defined only by executables that link the version resource; null otherwise.
extern const VS_FIXEDFILEINFO hostaraVersionResource __attribute__((weak));

namespace {

bool isRunningExecutable(const wchar_t *fileName)
{
    char own[PATH_MAX];
    // readlink does not terminate its result, so one byte is kept free for the terminator.
    const ssize_t length = readlink("/proc/self/exe", own, sizeof own - 1);
    if (length <= 0 || !fileName)
        return false;
    own[length] = '\0';
    char requested[PATH_MAX];
    // A wide name that cannot be converted counts as a different file.
    if (wcstombs(requested, fileName, sizeof requested) == static_cast<size_t>(-1))
        return false;
    char resolved[PATH_MAX];
    // Both sides are resolved, so a relative path or a link to the executable also matches.
    return realpath(requested, resolved) && std::strcmp(resolved, own) == 0;
}

} // namespace

DWORD GetFileVersionInfoSizeW(const wchar_t *fileName, DWORD *handle)
{
    if (handle)
        *handle = 0;
    // The weak symbol's address is null when the block is not linked in.
    if (!isRunningExecutable(fileName) || !&hostaraVersionResource) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    // The size is the fixed block; it is what GetFileVersionInfoW needs.
    return sizeof(VS_FIXEDFILEINFO);
}

BOOL GetFileVersionInfoW(const wchar_t *fileName, DWORD, DWORD length, void *data)
{
    if (!isRunningExecutable(fileName) || !&hostaraVersionResource) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // A buffer smaller than the fixed block fails with ERROR_INSUFFICIENT_BUFFER.
    if (!data || length < sizeof(VS_FIXEDFILEINFO)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, &hostaraVersionResource, sizeof(VS_FIXEDFILEINFO));
    return TRUE;
}

BOOL VerQueryValueW(const void *block, const wchar_t *subBlock, void **buffer, unsigned *length)
{
    if (!block || !subBlock || !buffer || !length || std::wcscmp(subBlock, L"\\") != 0)
        return FALSE;
    const auto *info = static_cast<const VS_FIXEDFILEINFO *>(block);
    *buffer = const_cast<VS_FIXEDFILEINFO *>(info);
    *length = info->dwSignature == VS_FFI_SIGNATURE ? sizeof(VS_FIXEDFILEINFO) : 0;
    return TRUE;
}
